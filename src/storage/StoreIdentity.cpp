/*
 * Resolves the identifiers the store keeps in the user defaults rather than the database. deviceID
 * returns the stored device identifier, or creates, stores and returns a new one.
 * decodeSignedInUserID parses the sign-in module's saved JSON state, and signedInUserID feeds it
 * the stored bytes. currentHistoryScopeID chooses among the three sources in order: a stored
 * scope, then the signed-in user's id, then the local scope built from the device identifier,
 * which can itself create and store a device identifier on first use.
 */
#include "storage/StoreIdentity.h"

#include "platform/UserDefaults.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace alignetta::storeidentity {

QString deviceID(UserDefaults& defaults) {
    if (const auto stored = defaults.string(QLatin1String(deviceIDKey))) {
        const QString trimmed = stored->trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    // A fresh id is the UUID's text without braces, forced to lower case, so every created id has
    // the same lower-case form. A stored id keeps whatever case it has.
    const QString created = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    defaults.setString(QLatin1String(deviceIDKey), created);
    return created;
}

std::optional<QString> decodeSignedInUserID(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue user = document.object().value(QLatin1String("user"));
    if (!user.isObject()) return std::nullopt;
    const QJsonValue id = user.toObject().value(QLatin1String("id"));
    if (!id.isString()) return std::nullopt;
    // Trimming and lower-casing make " ABC " and "abc" yield the same user id, and so the same
    // history scope.
    const QString normalized = id.toString().trimmed().toLower();
    if (normalized.isEmpty()) return std::nullopt;
    return normalized;
}

std::optional<QString> signedInUserID(UserDefaults& defaults) {
    const auto data = defaults.data(QLatin1String(stickyAuthenticatedStateKey));
    if (!data) return std::nullopt;
    return decodeSignedInUserID(*data);
}

QString currentHistoryScopeID(UserDefaults& defaults) {
    if (const auto stored = defaults.string(QLatin1String(currentHistoryScopeIDKey))) {
        const QString trimmed = stored->trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    if (const auto user = signedInUserID(defaults)) {
        defaults.setString(QLatin1String(currentHistoryScopeIDKey), *user);
        return *user;
    }
    // This fallback is not written under the scope key. A later call therefore still picks up a
    // user who has signed in since then.
    return localScopeID(deviceID(defaults));
}

QString localScopeID(const QString& deviceID) { return QStringLiteral("local:") + deviceID; }

}  // namespace alignetta::storeidentity
