/*
 * Verifies and evaluates the signed update feed and words its results. evaluateUpdateFeed decodes
 * each item's payload and signature with strictBase64, checks the signature with verifyEd25519
 * before parsePayload reads anything, then picks the newest item that channelMatches allows and
 * isNewer ranks above the running build. Any single failing item ends the whole evaluation with an
 * error.
 */
#include "online/UpdateFeed.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QVersionNumber>

#include <openssl/evp.h>

#include <memory>

namespace alignetta {

QString UpdateNotice::message() const {
    return QStringLiteral("Alignetta %1 is available. Download it from %2").arg(version, downloadURL.toString());
}

QString UpdateError::description() const {
    switch (kind_) {
    case Kind::insecureFeed: return QStringLiteral("The update feed address is not a secure (https) address.");
    case Kind::invalidPublicKey: return QStringLiteral("The update signing key is not a valid Ed25519 public key.");
    case Kind::feedUnavailable: return QStringLiteral("The update feed could not be reached.");
    case Kind::badStatus: return QStringLiteral("The update feed answered with status %1.").arg(status_);
    case Kind::malformedFeed: return QStringLiteral("The update feed is not in the expected format.");
    case Kind::badSignature: return QStringLiteral("The update feed's signature did not verify; it was refused.");
    }
    return {};
}

bool verifyEd25519(const QByteArray& publicKey, const QByteArray& message, const QByteArray& signature) {
    // Wrong sizes are refused before OpenSSL sees them; 32 bytes of key and 64 of signature are
    // the Ed25519 sizes.
    if (publicKey.size() != 32 || signature.size() != 64) return false;
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    static_cast<size_t>(publicKey.size())),
        &EVP_PKEY_free);
    if (!key) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // Ed25519 goes through the one-shot EVP_DigestVerify with no digest named, since the algorithm
    // hashes the message itself. Any setup failure reads as not verified.
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

std::optional<QByteArray> decodeUpdatePublicKey(const QString& base64) {
    // Surrounding whitespace is trimmed, but any invalid base64 character aborts decoding, and the
    // result must be exactly 32 bytes.
    auto decoded = QByteArray::fromBase64Encoding(base64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) return std::nullopt;
    return decoded.decoded;
}

namespace {

struct FeedItem {
    QVersionNumber version;
    qlonglong build = 0;
    UpdateNotice notice;
    std::optional<QString> channel;  // raw text; unknown names match no build
};

std::optional<QByteArray> strictBase64(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    // Unlike the key, item fields are not trimmed and may have any length; verifyEd25519 checks
    // the signature's size later.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

std::optional<FeedItem> parsePayload(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value("version");
    const QJsonValue build = object.value("build");
    const QJsonValue url = object.value("downloadURL");
    // A numeric JSON build such as 12 instead of "12" makes the item malformed.
    if (!version.isString() || !build.isString() || !url.isString()) return std::nullopt;
    FeedItem item;
    item.version = QVersionNumber::fromString(version.toString());
    // QVersionNumber::fromString keeps the leading numeric part, so "0.2.0" and "0.2.0-rc" both
    // give 0.2.0; only text with no leading number is rejected.
    if (item.version.isNull()) return std::nullopt;
    bool numeric = false;
    // The whole build text must be an integer: "12" gives 12, while "12a" or "" is rejected.
    item.build = build.toString().toLongLong(&numeric);
    if (!numeric) return std::nullopt;
    const QUrl downloadURL(url.toString(), QUrl::StrictMode);
    if (!downloadURL.isValid() || downloadURL.scheme() != u"https" || downloadURL.host().isEmpty()) return std::nullopt;
    if (object.contains("channel")) {
        if (!object.value("channel").isString()) return std::nullopt;
        item.channel = object.value("channel").toString();
    }
    const QJsonValue notes = object.value("releaseNotes");
    // releaseNotes may be absent or null, both giving empty notes; any other non-string type
    // rejects the item.
    if (!notes.isUndefined() && !notes.isNull() && !notes.isString()) return std::nullopt;
    // The notice keeps the feed's own version and build text, not the parsed numbers.
    item.notice = UpdateNotice{version.toString(), build.toString(), downloadURL, notes.toString()};
    return item;
}

bool channelMatches(const std::optional<QString>& itemChannel, ReleaseChannel build) {
    // An item without a channel suits every build. Otherwise the raw text must match exactly, and
    // only macDirectBeta also accepts mac-direct-stable items.
    if (!itemChannel) return true;
    if (*itemChannel == build.rawValue()) return true;
    return build == ReleaseChannel::macDirectBeta && *itemChannel == ReleaseChannel(ReleaseChannel::macDirectStable).rawValue();
}

bool isNewer(const FeedItem& item, const QVersionNumber& version, qlonglong build) {
    // Version decides first and build only breaks ties: 0.2.0 build 12 beats 0.2.0 build 11, while
    // 0.1.9 build 99 loses to 0.2.0 build 1.
    const int order = QVersionNumber::compare(item.version, version);
    if (order != 0) return order > 0;
    return item.build > build;
}

}  // namespace

UpdateCheckResult evaluateUpdateFeed(const QByteArray& body, const QByteArray& publicKey, const QString& currentVersion,
                                     const QString& currentBuild, ReleaseChannel channel) {
    if (publicKey.size() != 32) return UpdateError(UpdateError::Kind::invalidPublicKey);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject() || !document.object().value("items").isArray()) {
        return UpdateError(UpdateError::Kind::malformedFeed);
    }
    std::vector<FeedItem> items;
    for (const QJsonValue& entry : document.object().value("items").toArray()) {
        if (!entry.isObject()) return UpdateError(UpdateError::Kind::malformedFeed);
        const auto payload = strictBase64(entry.toObject().value("payload"));
        const auto signature = strictBase64(entry.toObject().value("signature"));
        if (!payload || !signature) return UpdateError(UpdateError::Kind::malformedFeed);
        // Verify before reading anything from the payload.
        if (!verifyEd25519(publicKey, *payload, *signature)) return UpdateError(UpdateError::Kind::badSignature);
        auto item = parsePayload(*payload);
        if (!item) return UpdateError(UpdateError::Kind::malformedFeed);
        items.push_back(std::move(*item));
    }

    const QVersionNumber version = QVersionNumber::fromString(currentVersion);
    // An empty or non-numeric build string gives 0 here.
    const qlonglong build = currentBuild.toLongLong();
    const FeedItem* best = nullptr;
    for (const FeedItem& item : items) {
        if (!channelMatches(item.channel, channel) || !isNewer(item, version, build)) continue;
        // Among eligible items the newest wins; equal ones keep the first in feed order.
        if (best == nullptr || isNewer(item, best->version, best->build)) best = &item;
    }
    // An empty items array also ends here, as UpToDate.
    if (best == nullptr) return UpToDate{};
    return best->notice;
}

}  // namespace alignetta
