/*
 * Writes the last signed-in user as compact JSON under one user-defaults key and reads it back.
 * Any record not of the expected shape is read as nothing.
 */
#include "authflow/StickyAuthenticatedState.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace alignetta::authflow {

QByteArray StickyAuthenticatedState::encode() const {
    QJsonObject userObject{{QStringLiteral("id"), user.id}};
    // "email" is left out entirely when absent, rather than written as null.
    if (user.email) userObject.insert(QStringLiteral("email"), *user.email);
    return QJsonDocument(QJsonObject{{QStringLiteral("user"), userObject}}).toJson(QJsonDocument::Compact);
}

std::optional<StickyAuthenticatedState> StickyAuthenticatedState::decode(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A parse error or a top-level value that is not an object yields nothing rather than a
    // partial state.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue userValue = document.object().value(QStringLiteral("user"));
    if (!userValue.isObject()) return std::nullopt;
    const QJsonObject userObject = userValue.toObject();
    const QJsonValue id = userObject.value(QStringLiteral("id"));
    if (!id.isString()) return std::nullopt;
    StickyAuthenticatedState state;
    state.user.id = id.toString();
    if (userObject.contains(QStringLiteral("email"))) {
        const QJsonValue email = userObject.value(QStringLiteral("email"));
        // A missing "email" is fine. An "email" that is present but not a string, null included,
        // rejects the whole record.
        if (!email.isString()) return std::nullopt;
        state.user.email = email.toString();
    }
    return state;
}

void StickyAuthenticatedStateStore::save(const AuthUser& user) {
    StickyAuthenticatedState state;
    // The UUID is written without braces and in lower case, so ids read by other parts of the
    // application compare as plain text.
    state.user.id = user.id.toString(QUuid::WithoutBraces).toLower();
    state.user.email = user.email;
    defaults_->setData(kStickyAuthenticatedStateKey, state.encode());
}

void StickyAuthenticatedStateStore::clear() { defaults_->remove(kStickyAuthenticatedStateKey); }

std::optional<StickyAuthenticatedState> StickyAuthenticatedStateStore::load() const {
    const std::optional<QByteArray> bytes = defaults_->data(kStickyAuthenticatedStateKey);
    if (!bytes) return std::nullopt;
    // Undecodable bytes give nothing. The bad entry is left in place until save or clear replaces
    // it.
    return StickyAuthenticatedState::decode(*bytes);
}

}  // namespace alignetta::authflow
