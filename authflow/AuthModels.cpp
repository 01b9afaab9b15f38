/*
 * Implements the auth value types: JSON coding of users and session snapshots, provider raw
 * values, AuthState's payload accessors and log text, error sentences and hashes. Decoding is
 * strict: a key that is present must hold a string of the right form, otherwise AuthDecodingError
 * names the type and key, while absent optional keys stay empty. Expiry dates are written in UTC
 * with milliseconds and read back as UTC.
 */
#include "authflow/AuthModels.h"

#include <QHash>
#include <QJsonValue>

namespace alignetta::authflow {

namespace {

// Throws unless the value is a JSON string; a missing key reads as undefined and throws too, so
// callers test contains() first where the key is optional.
QString optionalString(const QJsonObject& object, const QString& key, const char* type) {
    const QJsonValue value = object.value(key);
    if (!value.isString())
        throw AuthDecodingError(QStringLiteral("%1: \"%2\" is not a string").arg(QLatin1String(type), key));
    return value.toString();
}

}  // namespace

QString rawValue(AuthProvider provider) {
    switch (provider) {
    case AuthProvider::apple: return QStringLiteral("apple");
    case AuthProvider::google: return QStringLiteral("google");
    case AuthProvider::github: return QStringLiteral("github");
    }
    return {};
}

std::optional<AuthProvider> authProviderFromRawValue(const QString& raw) {
    // Linear search over the three providers; e.g. "Apple" finds nothing because the comparison is
    // case-sensitive.
    for (AuthProvider provider : allAuthProviders())
        if (rawValue(provider) == raw) return provider;
    return std::nullopt;
}

const std::array<AuthProvider, 3>& allAuthProviders() {
    // A function-local static built on first call; its order apple, google, github is the order
    // callers iterate in.
    static const std::array<AuthProvider, 3> all{AuthProvider::apple, AuthProvider::google, AuthProvider::github};
    return all;
}

QJsonObject AuthUser::toJson() const {
    // The id is written without braces, the 36-character form that fromJson insists on.
    QJsonObject object{{QStringLiteral("id"), id.toString(QUuid::WithoutBraces)}};
    if (email) object.insert(QStringLiteral("email"), *email);
    return object;
}

AuthUser AuthUser::fromJson(const QJsonObject& object) {
    if (!object.contains(QStringLiteral("id"))) throw AuthDecodingError(QStringLiteral("AuthUser: \"id\" is missing"));
    const QString idText = optionalString(object, QStringLiteral("id"), "AuthUser");
    const QUuid id = QUuid::fromString(idText);
    // fromString also takes braces; the coded form is the bare 36 characters.
    if (id.isNull() || idText.size() != 36) throw AuthDecodingError(QStringLiteral("AuthUser: \"id\" is not a UUID"));
    std::optional<QString> email;
    // An explicit JSON null under email is not a string and throws rather than meaning no address.
    if (object.contains(QStringLiteral("email"))) email = optionalString(object, QStringLiteral("email"), "AuthUser");
    return AuthUser(id, email);
}

bool AuthSessionSnapshot::isExpired(const QDateTime& now) const {
    // At exactly the expiry instant the session already counts as expired.
    return expiresAt.has_value() && now >= *expiresAt;
}

QJsonObject AuthSessionSnapshot::toJson() const {
    QJsonObject object{{QStringLiteral("accessToken"), accessToken}};
    if (refreshToken) object.insert(QStringLiteral("refreshToken"), *refreshToken);
    // Converted to UTC first, so the text carries a Z offset whatever time zone the value was made
    // in.
    if (expiresAt) object.insert(QStringLiteral("expiresAt"), expiresAt->toUTC().toString(Qt::ISODateWithMs));
    return object;
}

AuthSessionSnapshot AuthSessionSnapshot::fromJson(const QJsonObject& object) {
    if (!object.contains(QStringLiteral("accessToken")))
        throw AuthDecodingError(QStringLiteral("AuthSessionSnapshot: \"accessToken\" is missing"));
    AuthSessionSnapshot snapshot;
    snapshot.accessToken = optionalString(object, QStringLiteral("accessToken"), "AuthSessionSnapshot");
    if (object.contains(QStringLiteral("refreshToken")))
        snapshot.refreshToken = optionalString(object, QStringLiteral("refreshToken"), "AuthSessionSnapshot");
    if (object.contains(QStringLiteral("expiresAt"))) {
        const QDateTime date = QDateTime::fromString(
            optionalString(object, QStringLiteral("expiresAt"), "AuthSessionSnapshot"), Qt::ISODateWithMs);
        if (!date.isValid()) throw AuthDecodingError(QStringLiteral("AuthSessionSnapshot: \"expiresAt\" is not a date"));
        // Any offset in the text is folded into UTC, matching what toJson writes.
        snapshot.expiresAt = date.toUTC();
    }
    return snapshot;
}

QString AuthState::email() const {
    // get_if yields null for any other alternative, so the accessors return empty values instead
    // of throwing.
    if (const auto* value = std::get_if<AwaitingEmailCode>(&value_)) return value->email;
    return {};
}

QString AuthState::message() const {
    if (const auto* value = std::get_if<Failed>(&value_)) return value->message;
    return {};
}

const AuthUser* AuthState::user() const {
    // The pointer points into this state's variant and stays valid only while this AuthState lives
    // and is not reassigned.
    if (const auto* value = std::get_if<Authenticated>(&value_)) return &value->user;
    return nullptr;
}

const AuthSessionSnapshot* AuthState::session() const {
    if (const auto* value = std::get_if<Authenticated>(&value_)) return &value->session;
    return nullptr;
}

QString AuthState::debugDescription() const {
    // kind() is the variant index cast to Case, so the enum and the variant must list their cases
    // in the same order.
    switch (kind()) {
    case Case::awaitingEmailCode: return QStringLiteral("awaitingEmailCode");
    case Case::authenticated:
        // user() is non-null here because kind() is authenticated; only the user id is printed,
        // never the session.
        return QStringLiteral("authenticated(%1)").arg(user()->id.toString(QUuid::WithoutBraces));
    case Case::failed: return QStringLiteral("failed(%1)").arg(message());
    case Case::loading: return QStringLiteral("loading");
    case Case::signedOut: return QStringLiteral("signedOut");
    case Case::awaitingExternalCallback: return QStringLiteral("awaitingExternalCallback");
    }
    return {};
}

QString errorDescription(AuthFlowError error) {
    switch (error) {
    case AuthFlowError::invalidCallbackScheme: return QStringLiteral("The callback URL must include a URL scheme.");
    case AuthFlowError::invalidCallbackURL:
        return QStringLiteral("The callback URL did not match the expected Alignetta auth route.");
    case AuthFlowError::invalidCredentials: return QStringLiteral("The email or password is incorrect.");
    case AuthFlowError::emailAlreadyInUse: return QStringLiteral("An account with this email address already exists.");
    case AuthFlowError::weakPassword:
        return QStringLiteral("The password does not meet the minimum strength requirements.");
    case AuthFlowError::emailCodeVerificationFailed: return QStringLiteral("That code did not work or has expired.");
    case AuthFlowError::passwordResetFailed: return QStringLiteral("The password reset request could not be completed.");
    case AuthFlowError::notAuthenticated:
        return QStringLiteral("This action requires an active session. Please sign in first.");
    case AuthFlowError::emailChangeFailed: return QStringLiteral("The email address could not be updated.");
    }
    return {};
}

namespace {
const char* storageCaseName(AuthStorageError::Code code) {
    switch (code) {
    case AuthStorageError::Code::keychainReadFailed: return "keychainReadFailed";
    case AuthStorageError::Code::keychainWriteFailed: return "keychainWriteFailed";
    case AuthStorageError::Code::keychainDeleteFailed: return "keychainDeleteFailed";
    case AuthStorageError::Code::ciphertextMalformed: return "ciphertextMalformed";
    case AuthStorageError::Code::decryptFailed: return "decryptFailed";
    case AuthStorageError::Code::legacyMigrationFailed: return "legacyMigrationFailed";
    case AuthStorageError::Code::callbackRejected: return "callbackRejected";
    }
    return "unknown";
}
}  // namespace

// The description is built once and cached as UTF-8, so what() can return a pointer that lives as
// long as the error.
AuthStorageError::AuthStorageError(Code code)
    : code_(code),
      description_(QStringLiteral("The operation could not be completed. (AuthStorageError.%1)")
                       .arg(QLatin1String(storageCaseName(code)))),
      utf8_(description_.toUtf8()) {}

}  // namespace alignetta::authflow

size_t qHash(const alignetta::authflow::AuthUser& user, size_t seed) noexcept {
    // Hashing has_value keeps a missing e-mail apart from an empty one, as the defaulted equality
    // also does.
    return qHashMulti(seed, user.id, user.email.has_value(), user.email.value_or(QString()));
}

size_t qHash(const alignetta::authflow::AuthSessionSnapshot& session, size_t seed) noexcept {
    // A missing expiry is hashed as -1 and a missing refresh token as empty text; equal snapshots
    // still hash equally.
    return qHashMulti(seed, session.accessToken, session.refreshToken.value_or(QString()),
                      session.expiresAt ? session.expiresAt->toMSecsSinceEpoch() : -1);
}
