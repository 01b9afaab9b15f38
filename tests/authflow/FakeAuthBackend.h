#pragma once

#include "support/LoopbackHttpServer.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace alignetta::test {

// An authentication service on loopback that answers like the hosted one
// under /auth/v1: the same paths, status codes and JSON bodies, sessions that
// expire, refresh tokens that work once, PKCE flow states and e-mail codes.
// Its clock is the real one plus an offset that tests move forward (and hand
// to the client through now()). It may also run on a clock of its own, off
// by a fixed skew from the one clients get, like a server whose clock differs
// from the user's computer.
class FakeAuthBackend {
public:
    static constexpr const char* kAnonKey = "test-anon-key";

    enum class Mode { normal, garbage, serverError };

    FakeAuthBackend();

    LoopbackHttpServer& server() { return server_; }
    QUrl baseUrl() const { return server_.baseUrl(); }

    QDateTime now() const;
    void advance(qint64 seconds) { offsetSeconds_ += seconds; }
    // The server's own clock (issued "expires_at", token expiry) runs this far
    // ahead of now() (behind when negative).
    void setClockSkew(qint64 seconds) { skewSeconds_ = seconds; }
    void setMode(Mode mode) { mode_ = mode; }
    void setAccessTokenLifetime(int seconds) { lifetime_ = seconds; }
    void setSignUpNeedsConfirmation(bool value);

    // An existing account (optionally with a password); returns its id.
    QUuid addUser(const QString& email, const std::optional<QString>& password = std::nullopt);
    std::optional<QUuid> userID(const QString& email) const;
    // The code the last /otp request e-mailed to this address.
    std::optional<QString> lastCode(const QString& email) const;
    // What a provider's page would redirect with: a flow-state code for the
    // user, bound to the given S256 challenge.
    QString issueAuthCode(const QString& email, const QString& codeChallenge);
    // A fresh session for the user, as /token would give it (for seeding the store).
    QJsonObject issueSession(const QString& email);

    bool isAccessTokenValid(const QString& token) const;
    int requestCount(const QString& path) const;

private:
    struct User {
        QUuid id;
        QString email;
        std::optional<QString> password;
        bool confirmed = true;
    };
    struct Code {
        QString code;
        QString type;  // "email" or "signup"
    };
    struct AccessToken {
        QUuid userID;
        qint64 expiresAt;
    };
    struct FlowState {
        QUuid userID;
        QString challenge;
    };

    LoopbackResponse handle(const RecordedRequest& request);
    LoopbackResponse otp(const QJsonObject& body);
    LoopbackResponse verify(const QJsonObject& body);
    LoopbackResponse token(const RecordedRequest& request, const QJsonObject& body);
    LoopbackResponse signUp(const QJsonObject& body);
    LoopbackResponse updateUser(const RecordedRequest& request, const QJsonObject& body);
    LoopbackResponse logout(const RecordedRequest& request);
    QJsonObject sessionFor(const User& user);
    QJsonObject userJson(const User& user) const;
    std::optional<QUuid> bearerUser(const RecordedRequest& request) const;
    User* findUser(const QString& email);
    User* findUser(const QUuid& id);
    QDateTime serverNow() const;
    qint64 nowSeconds() const;  // on the server's clock
    static LoopbackResponse error(int status, const char* code, const char* message);

    LoopbackHttpServer server_;
    mutable std::mutex mutex_;
    std::atomic<qint64> offsetSeconds_{0};
    std::atomic<qint64> skewSeconds_{0};
    std::atomic<Mode> mode_{Mode::normal};
    std::atomic<int> lifetime_{3600};
    bool signUpNeedsConfirmation_ = false;
    std::map<QString, User> users_;  // by lower-case e-mail
    std::map<QString, Code> codes_;
    std::map<QString, AccessToken> accessTokens_;
    std::map<QString, QUuid> refreshTokens_;
    std::map<QString, FlowState> flowStates_;
    int counter_ = 0;
};

}  // namespace alignetta::test
