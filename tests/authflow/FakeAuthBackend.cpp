#include "FakeAuthBackend.h"

#include <QCryptographicHash>
#include <QJsonDocument>

namespace alignetta::test {

FakeAuthBackend::FakeAuthBackend() {
    // Every path is registered for GET, POST and PUT. Combinations that handle does not know, such
    // as GET /auth/v1/user, still reach it and get its JSON 404.
    for (const char* method : {"GET", "POST", "PUT"}) {
        for (const char* path : {"/auth/v1/otp", "/auth/v1/verify", "/auth/v1/token", "/auth/v1/signup",
                                 "/auth/v1/recover", "/auth/v1/user", "/auth/v1/logout"})
            server_.route(method, QString::fromLatin1(path),
                          [this](const RecordedRequest& request) { return handle(request); });
    }
}

QDateTime FakeAuthBackend::now() const {
    // This is the client's clock: real UTC time moved by offsetSeconds_, so tests can jump ahead
    // without waiting.
    return QDateTime::currentDateTimeUtc().addSecs(offsetSeconds_.load());
}

// The skew moves the server clock away from the client's. For example, a skew of 60 puts
// expires_at and validity checks one minute ahead.
QDateTime FakeAuthBackend::serverNow() const { return now().addSecs(skewSeconds_.load()); }

qint64 FakeAuthBackend::nowSeconds() const { return serverNow().toSecsSinceEpoch(); }

void FakeAuthBackend::setSignUpNeedsConfirmation(bool value) {
    std::lock_guard lock(mutex_);
    signUpNeedsConfirmation_ = value;
}

// The user is stored under the lower-cased email and starts confirmed, replacing any user with the
// same email. A user without a password can never pass the password grant.
QUuid FakeAuthBackend::addUser(const QString& email, const std::optional<QString>& password) {
    std::lock_guard lock(mutex_);
    User user{QUuid::createUuid(), email, password, true};
    users_[email.toLower()] = user;
    return user.id;
}

std::optional<QUuid> FakeAuthBackend::userID(const QString& email) const {
    std::lock_guard lock(mutex_);
    auto it = users_.find(email.toLower());
    if (it == users_.end()) return std::nullopt;
    return it->second.id;
}

std::optional<QString> FakeAuthBackend::lastCode(const QString& email) const {
    std::lock_guard lock(mutex_);
    // codes_ is keyed by the email as sent, without lowering case, unlike users_.
    auto it = codes_.find(email);
    if (it == codes_.end()) return std::nullopt;
    return it->second.code;
}

// An unknown email gets a null user id, so the later pkce exchange finds the flow state, consumes
// it, and answers user_not_found.
QString FakeAuthBackend::issueAuthCode(const QString& email, const QString& codeChallenge) {
    std::lock_guard lock(mutex_);
    User* user = findUser(email);
    const QString code = QUuid::createUuid().toString(QUuid::WithoutBraces);
    flowStates_[code] = FlowState{user ? user->id : QUuid(), codeChallenge};
    return code;
}

QJsonObject FakeAuthBackend::issueSession(const QString& email) {
    std::lock_guard lock(mutex_);
    User* user = findUser(email);
    // An unknown email yields an empty object. Otherwise new tokens are registered just as a
    // sign-in would register them.
    return user ? sessionFor(*user) : QJsonObject();
}

bool FakeAuthBackend::isAccessTokenValid(const QString& token) const {
    std::lock_guard lock(mutex_);
    auto it = accessTokens_.find(token);
    // A token counts as valid only while its expiry is strictly later than the server clock.
    return it != accessTokens_.end() && it->second.expiresAt > nowSeconds();
}

int FakeAuthBackend::requestCount(const QString& path) const {
    int count = 0;
    // Counts requests to a path regardless of method or response.
    for (const auto& request : server_.requests())
        if (request.path == path) ++count;
    return count;
}

FakeAuthBackend::User* FakeAuthBackend::findUser(const QString& email) {
    auto it = users_.find(email.toLower());
    return it == users_.end() ? nullptr : &it->second;
}

FakeAuthBackend::User* FakeAuthBackend::findUser(const QUuid& id) {
    for (auto& [email, user] : users_)
        if (user.id == id) return &user;
    return nullptr;
}

// Error bodies carry the HTTP status as code, a machine-readable error_code and a human-readable
// msg.
LoopbackResponse FakeAuthBackend::error(int status, const char* code, const char* message) {
    const QJsonObject body{{QStringLiteral("code"), status},
                           {QStringLiteral("error_code"), QString::fromLatin1(code)},
                           {QStringLiteral("msg"), QString::fromLatin1(message)}};
    return LoopbackResponse::json(status, QJsonDocument(body).toJson(QJsonDocument::Compact));
}

QJsonObject FakeAuthBackend::userJson(const User& user) const {
    QJsonObject object{{QStringLiteral("id"), user.id.toString(QUuid::WithoutBraces)},
                       {QStringLiteral("aud"), QStringLiteral("authenticated")},
                       {QStringLiteral("role"), QStringLiteral("authenticated")},
                       {QStringLiteral("email"), user.email},
                       {QStringLiteral("app_metadata"), QJsonObject{{QStringLiteral("provider"), QStringLiteral("email")}}},
                       {QStringLiteral("user_metadata"), QJsonObject()}};
    // Only an unconfirmed user shows confirmation_sent_at, stamped with the server clock.
    if (!user.confirmed)
        object.insert(QStringLiteral("confirmation_sent_at"), serverNow().toString(Qt::ISODateWithMs));
    return object;
}

// Callers hold mutex_. The counter is bumped once and shared by both tokens, so a counter at 4
// yields access-5 and refresh-5. Earlier tokens of the same user stay registered.
QJsonObject FakeAuthBackend::sessionFor(const User& user) {
    const int lifetime = lifetime_.load();
    // With a lifetime of 3600 and a server time T, expires_at is T + 3600 and expires_in is 3600.
    const qint64 expiresAt = nowSeconds() + lifetime;
    const QString access = QStringLiteral("access-%1").arg(++counter_);
    const QString refresh = QStringLiteral("refresh-%1").arg(counter_);
    accessTokens_[access] = AccessToken{user.id, expiresAt};
    refreshTokens_[refresh] = user.id;
    return QJsonObject{{QStringLiteral("access_token"), access},
                       {QStringLiteral("token_type"), QStringLiteral("bearer")},
                       {QStringLiteral("expires_in"), lifetime},
                       {QStringLiteral("expires_at"), expiresAt},
                       {QStringLiteral("refresh_token"), refresh},
                       {QStringLiteral("user"), userJson(user)}};
}

std::optional<QUuid> FakeAuthBackend::bearerUser(const RecordedRequest& request) const {
    const QByteArray header = request.header("Authorization");
    // The prefix must match "Bearer " exactly. Its 7 characters are stripped, and an expired token
    // counts as no token.
    if (!header.startsWith("Bearer ")) return std::nullopt;
    auto it = accessTokens_.find(QString::fromUtf8(header.mid(7)));
    if (it == accessTokens_.end() || it->second.expiresAt <= nowSeconds()) return std::nullopt;
    return it->second.userID;
}

LoopbackResponse FakeAuthBackend::handle(const RecordedRequest& request) {
    // The failure modes answer before any other check, so a broken server is simulated even for
    // requests without an apikey.
    switch (mode_.load()) {
    case Mode::garbage: return LoopbackResponse::text(200, "<html><body>Welcome to nginx!</body></html>");
    case Mode::serverError: return LoopbackResponse::text(502, "Bad Gateway");
    case Mode::normal: break;
    }
    // This 401 body uses message, not the code, error_code and msg shape that error() produces.
    if (request.header("apikey") != kAnonKey)
        return LoopbackResponse::json(401, R"({"message":"Invalid API key"})");
    // A body that is not a JSON object reads as an empty object, so its members come out empty.
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // The lock is held through the whole handler, because every handler below reads or changes the
    // shared maps.
    std::lock_guard lock(mutex_);
    if (request.method == "POST" && request.path == "/auth/v1/otp") return otp(body);
    if (request.method == "POST" && request.path == "/auth/v1/verify") return verify(body);
    if (request.method == "POST" && request.path == "/auth/v1/token") return token(request, body);
    if (request.method == "POST" && request.path == "/auth/v1/signup") return signUp(body);
    // Recovery answers 200 for any body and changes no state.
    if (request.method == "POST" && request.path == "/auth/v1/recover") return LoopbackResponse::json(200, "{}");
    if (request.method == "PUT" && request.path == "/auth/v1/user") return updateUser(request, body);
    if (request.method == "POST" && request.path == "/auth/v1/logout") return logout(request);
    return error(404, "not_found", "Not found");
}

LoopbackResponse FakeAuthBackend::otp(const QJsonObject& body) {
    const QString email = body.value(QStringLiteral("email")).toString();
    // The only email check is the presence of '@'.
    if (!email.contains(QLatin1Char('@'))) return error(400, "validation_failed", "Unable to validate email address: invalid format");
    QString type = QStringLiteral("email");
    if (!findUser(email)) {
        if (!body.value(QStringLiteral("create_user")).toBool()) return error(422, "otp_disabled", "Signups not allowed for otp");
        // A user created by OTP is unconfirmed and has no password.
        users_[email.toLower()] = User{QUuid::createUuid(), email, std::nullopt, false};
        type = QStringLiteral("signup");  // a new account confirms with a sign-up code
    }
    // This gives six digits, from 100000 to 999999. For example, a counter at 1 gives 100000 +
    // 7919 = 107919. A new code replaces any earlier one for the email.
    codes_[email] = Code{QString::number(100000 + (++counter_ * 7919) % 900000), type};
    return LoopbackResponse::json(200, "{}");
}

LoopbackResponse FakeAuthBackend::verify(const QJsonObject& body) {
    const QString email = body.value(QStringLiteral("email")).toString();
    auto it = codes_.find(email);
    User* user = findUser(email);
    // The token and the type must both match, so an existing user must verify with "email" and a
    // new one with "signup".
    if (it == codes_.end() || !user || it->second.code != body.value(QStringLiteral("token")).toString() ||
        it->second.type != body.value(QStringLiteral("type")).toString())
        return error(403, "otp_expired", "Token has expired or is invalid");
    // A code works once. Success confirms the user and returns a full session.
    codes_.erase(it);
    user->confirmed = true;
    return LoopbackResponse::json(200, QJsonDocument(sessionFor(*user)).toJson(QJsonDocument::Compact));
}

LoopbackResponse FakeAuthBackend::token(const RecordedRequest& request, const QJsonObject& body) {
    // The grant type comes from the query string, not from the body.
    const QString grant = request.queryValue(QStringLiteral("grant_type"));
    if (grant == QLatin1String("refresh_token")) {
        auto it = refreshTokens_.find(body.value(QStringLiteral("refresh_token")).toString());
        if (it == refreshTokens_.end())
            return error(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
        const QUuid id = it->second;
        // The new session carries a new refresh token. The old access token is not revoked and
        // stays valid until it expires.
        refreshTokens_.erase(it);  // good for one exchange
        User* user = findUser(id);
        if (!user) return error(404, "user_not_found", "User not found");
        return LoopbackResponse::json(200, QJsonDocument(sessionFor(*user)).toJson(QJsonDocument::Compact));
    }
    if (grant == QLatin1String("password")) {
        User* user = findUser(body.value(QStringLiteral("email")).toString());
        if (!user || !user->password || *user->password != body.value(QStringLiteral("password")).toString())
            return error(400, "invalid_credentials", "Invalid login credentials");
        return LoopbackResponse::json(200, QJsonDocument(sessionFor(*user)).toJson(QJsonDocument::Compact));
    }
    if (grant == QLatin1String("pkce")) {
        auto it = flowStates_.find(body.value(QStringLiteral("auth_code")).toString());
        if (it == flowStates_.end()) return error(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
        const QByteArray verifier = body.value(QStringLiteral("code_verifier")).toString().toUtf8();
        // Rebuilds the challenge from the verifier as unpadded base64url of its SHA-256 digest,
        // then compares it with the challenge saved by issueAuthCode.
        const QString challenge = QString::fromLatin1(QCryptographicHash::hash(verifier, QCryptographicHash::Sha256)
                                                          .toBase64(QByteArray::Base64UrlEncoding |
                                                                    QByteArray::OmitTrailingEquals));
        if (challenge != it->second.challenge)
            return error(403, "bad_code_verifier", "code challenge does not match previously saved code verifier");
        User* user = findUser(it->second.userID);
        flowStates_.erase(it);
        if (!user) return error(404, "user_not_found", "User not found");
        return LoopbackResponse::json(200, QJsonDocument(sessionFor(*user)).toJson(QJsonDocument::Compact));
    }
    return error(400, "validation_failed", "unsupported_grant_type");
}

LoopbackResponse FakeAuthBackend::signUp(const QJsonObject& body) {
    const QString email = body.value(QStringLiteral("email")).toString();
    const QString password = body.value(QStringLiteral("password")).toString();
    // findUser lowers case, so an existing address in any spelling is refused.
    if (findUser(email)) return error(422, "user_already_exists", "User already registered");
    if (password.size() < 6) return error(422, "weak_password", "Password should be at least 6 characters.");
    // Without required confirmation the account is confirmed at once and the answer is a session.
    // Otherwise the answer is the bare user with confirmation_sent_at and no tokens.
    User user{QUuid::createUuid(), email, password, !signUpNeedsConfirmation_};
    users_[email.toLower()] = user;
    if (signUpNeedsConfirmation_)
        return LoopbackResponse::json(200, QJsonDocument(userJson(user)).toJson(QJsonDocument::Compact));
    return LoopbackResponse::json(200, QJsonDocument(sessionFor(user)).toJson(QJsonDocument::Compact));
}

LoopbackResponse FakeAuthBackend::updateUser(const RecordedRequest& request, const QJsonObject& body) {
    // Needs an unexpired access token. A password of at least 6 characters is applied at once.
    const auto id = bearerUser(request);
    if (!id) return error(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is expired");
    User* user = findUser(*id);
    if (!user) return error(404, "user_not_found", "User not found");
    if (body.contains(QStringLiteral("password"))) {
        if (body.value(QStringLiteral("password")).toString().size() < 6)
            return error(422, "weak_password", "Password should be at least 6 characters.");
        user->password = body.value(QStringLiteral("password")).toString();
    }
    QJsonObject json = userJson(*user);
    // The email is not changed here. An address already in use is refused, and otherwise the
    // answer reports it as new_email.
    if (body.contains(QStringLiteral("email"))) {
        const QString email = body.value(QStringLiteral("email")).toString();
        if (findUser(email)) return error(422, "email_exists", "A user with this email address has already been registered");
        // The change waits for confirmation; the answer names it as new_email.
        json.insert(QStringLiteral("new_email"), email);
    }
    return LoopbackResponse::json(200, QJsonDocument(json).toJson(QJsonDocument::Compact));
}

LoopbackResponse FakeAuthBackend::logout(const RecordedRequest& request) {
    const auto id = bearerUser(request);
    if (!id) return error(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is expired");
    // Logout revokes every refresh and access token of the user, not just the presented one, so
    // all sessions of that user end.
    for (auto it = refreshTokens_.begin(); it != refreshTokens_.end();)
        it = it->second == *id ? refreshTokens_.erase(it) : std::next(it);
    for (auto it = accessTokens_.begin(); it != accessTokens_.end();)
        it = it->second.userID == *id ? accessTokens_.erase(it) : std::next(it);
    // The answer is 204 with no body.
    LoopbackResponse response;
    response.status = 204;
    return response;
}

}  // namespace alignetta::test
