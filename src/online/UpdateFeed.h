#pragma once

#include "online/ReleaseChannel.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace alignetta {

// The update feed is a JSON document served over https:
//   {"items": [{"payload": "<base64>", "signature": "<base64>"}, ...]}
// Each payload is the UTF-8 text of a JSON object
//   {"version": "0.2.0", "build": "12", "channel": "mac-direct-stable",
//    "downloadURL": "https://...", "releaseNotes": "..."}
// ("channel" and "releaseNotes" optional) and each signature is the Ed25519
// signature of the payload bytes by the release key. The payload is signed as
// bytes so that no JSON canonical form is needed. One item that fails to
// verify refuses the whole feed: a tampered feed tells nothing reliable.

// What the user is told when a newer build exists. Nothing is installed.
struct UpdateNotice {
    QString version;
    QString build;
    QUrl downloadURL;
    QString releaseNotes;

    // "Alignetta 0.2.0 is available. Download it from https://..."
    QString message() const;

    friend bool operator==(const UpdateNotice&, const UpdateNotice&) = default;
};

class UpdateError {
public:
    enum class Kind {
        insecureFeed,       // the feed URL is not https with a host
        invalidPublicKey,   // not base64 of 32 bytes
        feedUnavailable,    // no answer (network, time-out)
        badStatus,          // an answer outside 200-299
        malformedFeed,      // not the format above
        badSignature,       // an item did not verify against the public key
    };

    UpdateError(Kind kind, int status = 0) : kind_(kind), status_(status) {}
    Kind kind() const { return kind_; }
    int status() const { return status_; }
    QString description() const;

    friend bool operator==(const UpdateError&, const UpdateError&) = default;

private:
    Kind kind_;
    int status_;
};

struct UpToDate {
    friend bool operator==(const UpToDate&, const UpToDate&) = default;
};

using UpdateCheckResult = std::variant<UpToDate, UpdateNotice, UpdateError>;

// True when the signature is a valid Ed25519 signature of the message under
// the 32-byte raw public key.
bool verifyEd25519(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature);

// Base64 text of a 32-byte Ed25519 public key, decoded; absent otherwise.
std::optional<QByteArray> decodeUpdatePublicKey(const QString& base64);

// Judges a fetched feed body for a build of the given version, build number
// and channel: a verified item newer than the build gives its notice, no
// newer item gives UpToDate. Items of another channel are skipped (a beta
// build also takes stable items).
UpdateCheckResult evaluateUpdateFeed(const QByteArray& body, const QByteArray& publicKey, const QString& currentVersion,
                                     const QString& currentBuild, ReleaseChannel channel);

}  // namespace alignetta
