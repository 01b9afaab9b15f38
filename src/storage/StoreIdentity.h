#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace alignetta {

class UserDefaults;

// The values the store keeps outside the database, in the user defaults.
// Every routine reads the defaults afresh (nothing is cached), so a rewrite
// by another component takes effect at the next call. Safe on any thread.
namespace storeidentity {

inline constexpr const char* deviceIDKey = "Alignetta.DeviceID";
inline constexpr const char* currentHistoryScopeIDKey = "Alignetta.CurrentHistoryScopeID";
// Written by the sign-in module; the store only reads it.
inline constexpr const char* stickyAuthenticatedStateKey = "AuthFlow.StickyAuthenticatedState";

// The stored identifier trimmed (letter case kept, not written back); when
// absent or blank, a new lower-case UUID text, stored and returned.
QString deviceID(UserDefaults& defaults);

// The saved signed-in user's id, trimmed and lower-cased. Nothing when the
// state is absent, is not the JSON object {"user": {"id": string}} or holds
// a blank id.
std::optional<QString> signedInUserID(UserDefaults& defaults);
std::optional<QString> decodeSignedInUserID(const QByteArray& json);

// The stored scope trimmed when not blank; else the signed-in user's id
// (then stored under the scope key); else "local:" + deviceID (not stored).
QString currentHistoryScopeID(UserDefaults& defaults);

// "local:" followed by the device identifier: the scope of signed-out history.
QString localScopeID(const QString& deviceID);

}  // namespace storeidentity
}  // namespace alignetta
