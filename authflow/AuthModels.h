#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <array>
#include <exception>
#include <optional>
#include <variant>

namespace alignetta::authflow {

// The backend project and the sign-in callback of this process.
struct AuthFlowConfiguration {
    QUrl supabaseURL;
    QString supabaseKey;
    QUrl callbackURL;
    QString appDisplayName;
};

enum class AuthProvider { apple, google, github };

QString rawValue(AuthProvider provider);
// Exact (case-sensitive) match of a raw value; anything else is no provider.
std::optional<AuthProvider> authProviderFromRawValue(const QString& raw);
const std::array<AuthProvider, 3>& allAuthProviders();

// Thrown when a coded user or session snapshot cannot be read.
class AuthDecodingError : public std::exception {
public:
    explicit AuthDecodingError(QString reason) : reason_(std::move(reason)), utf8_(reason_.toUtf8()) {}
    QString description() const { return reason_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString reason_;
    QByteArray utf8_;
};

struct AuthUser {
    QUuid id;
    std::optional<QString> email;

    AuthUser() = default;
    AuthUser(QUuid id, std::optional<QString> email) : id(id), email(std::move(email)) {}

    bool operator==(const AuthUser& other) const = default;

    QJsonObject toJson() const;
    static AuthUser fromJson(const QJsonObject& object);  // throws AuthDecodingError
};

struct AuthSessionSnapshot {
    QString accessToken;
    std::optional<QString> refreshToken;
    std::optional<QDateTime> expiresAt;

    AuthSessionSnapshot() = default;
    AuthSessionSnapshot(QString accessToken, std::optional<QString> refreshToken,
                        std::optional<QDateTime> expiresAt)
        : accessToken(std::move(accessToken)), refreshToken(std::move(refreshToken)),
          expiresAt(std::move(expiresAt)) {}

    bool operator==(const AuthSessionSnapshot& other) const = default;

    // False without an expiry; otherwise whether `now` is at or after it.
    bool isExpired() const { return isExpired(QDateTime::currentDateTimeUtc()); }
    bool isExpired(const QDateTime& now) const;

    QJsonObject toJson() const;
    static AuthSessionSnapshot fromJson(const QJsonObject& object);  // throws AuthDecodingError
};

// The sign-in state. The order of the cases is fixed (index() follows it).
class AuthState {
public:
    enum class Case { awaitingEmailCode, authenticated, failed, loading, signedOut, awaitingExternalCallback };

    AuthState() : value_(Loading{}) {}

    static AuthState awaitingEmailCode(QString email) { return AuthState(AwaitingEmailCode{std::move(email)}); }
    static AuthState authenticated(AuthUser user, AuthSessionSnapshot session) {
        return AuthState(Authenticated{std::move(user), std::move(session)});
    }
    static AuthState failed(QString message) { return AuthState(Failed{std::move(message)}); }
    static AuthState loading() { return AuthState(Loading{}); }
    static AuthState signedOut() { return AuthState(SignedOut{}); }
    static AuthState awaitingExternalCallback() { return AuthState(AwaitingExternalCallback{}); }

    Case kind() const { return static_cast<Case>(value_.index()); }
    bool isAuthenticated() const { return kind() == Case::authenticated; }

    // The payloads; empty or null when the state is of another case.
    QString email() const;    // awaitingEmailCode
    QString message() const;  // failed
    const AuthUser* user() const;
    const AuthSessionSnapshot* session() const;

    bool operator==(const AuthState& other) const { return value_ == other.value_; }

    // For test output and logs; never includes a token.
    QString debugDescription() const;

private:
    struct AwaitingEmailCode { QString email; bool operator==(const AwaitingEmailCode&) const = default; };
    struct Authenticated {
        AuthUser user;
        AuthSessionSnapshot session;
        bool operator==(const Authenticated&) const = default;
    };
    struct Failed { QString message; bool operator==(const Failed&) const = default; };
    struct Loading { bool operator==(const Loading&) const = default; };
    struct SignedOut { bool operator==(const SignedOut&) const = default; };
    struct AwaitingExternalCallback { bool operator==(const AwaitingExternalCallback&) const = default; };
    using Value = std::variant<AwaitingEmailCode, Authenticated, Failed, Loading, SignedOut, AwaitingExternalCallback>;

    explicit AuthState(Value value) : value_(std::move(value)) {}
    Value value_;
};

enum class AuthFlowError {
    invalidCallbackScheme,
    invalidCallbackURL,
    invalidCredentials,
    emailAlreadyInUse,
    weakPassword,
    emailCodeVerificationFailed,
    passwordResetFailed,
    notAuthenticated,
    emailChangeFailed,
};

// The fixed English sentence of each case.
QString errorDescription(AuthFlowError error);

// Errors of the encrypted session store and its key provider. They carry no
// text of their own; description() is a generic sentence naming the case.
class AuthStorageError : public std::exception {
public:
    enum class Code {
        keychainReadFailed,
        keychainWriteFailed,
        keychainDeleteFailed,
        ciphertextMalformed,
        decryptFailed,
        legacyMigrationFailed,
        callbackRejected,
    };

    explicit AuthStorageError(Code code);
    Code code() const { return code_; }
    QString description() const { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    bool operator==(const AuthStorageError& other) const { return code_ == other.code_; }

private:
    Code code_;
    QString description_;
    QByteArray utf8_;
};

}  // namespace alignetta::authflow

size_t qHash(const alignetta::authflow::AuthUser& user, size_t seed = 0) noexcept;
size_t qHash(const alignetta::authflow::AuthSessionSnapshot& session, size_t seed = 0) noexcept;
