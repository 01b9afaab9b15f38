#pragma once

#include "authflow/AuthResult.h"

#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

namespace alignetta::authflow {

// Why a web sign-in ended without a callback URL.
class OAuthSessionError {
public:
    enum class Code {
        canceledLogin,      // the user closed the sign-in, or a newer sign-in replaced it
        badServerResponse,  // the sign-in ended with neither a URL nor an error
        browserUnavailable, // the desktop could not open the sign-in page
    };
    explicit OAuthSessionError(Code code) : code_(code) {}
    Code code() const { return code_; }
    QString description() const;
    bool operator==(const OAuthSessionError&) const = default;

private:
    Code code_;
};

// Runs the browser part of an OAuth sign-in: the sign-in page opens in the
// user's browser through the desktop, the page redirects to the callback URL,
// the desktop hands that URL to the application, and the application shell
// passes it to handleOpenURL, which completes the waiting sign-in. The
// browser's own cookies and sign-ins are used (no private window).
// Main thread only.
class OAuthSessionCoordinator : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(Result<QUrl, OAuthSessionError>)>;
    using URLOpener = std::function<bool(const QUrl&)>;

    // By default pages open with QDesktopServices::openUrl.
    explicit OAuthSessionCoordinator(URLOpener opener = {}, QObject* parent = nullptr);
    ~OAuthSessionCoordinator() override;

    // Opens the sign-in page and completes once, on the main thread, with the
    // callback URL (a URL of the given scheme handed to handleOpenURL) or an
    // error. A newer sign-in ends the one before it as cancelled.
    void authenticate(const QUrl& signInURL, const QString& callbackURLScheme, Completion completion);

    // Offers a URL that the application was asked to open. Returns whether an
    // active sign-in took it (its scheme is that sign-in's callback scheme).
    bool handleOpenURL(const QUrl& url);

    // The user gave up (for example closed the sign-in prompt of the app).
    void cancel();

    bool hasActiveSession() const;

private:
    struct ActiveSession {
        quint64 id;
        QString callbackScheme;
        Completion completion;
    };
    void finish(quint64 id, Result<QUrl, OAuthSessionError> result);

    URLOpener opener_;
    std::optional<ActiveSession> activeSession_;
    quint64 nextId_ = 1;
};

}  // namespace alignetta::authflow
