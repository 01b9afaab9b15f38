/*
 * Tracks at most one pending browser sign-in, tagged with an increasing id. finish clears that
 * slot before calling the completion, so the completion may start another sign-in. authenticate
 * cancels any earlier sign-in, opens the page through the opener and fails the new one at once if
 * opening fails. handleOpenURL and cancel end the current sign-in with the callback URL or an
 * error.
 */
#include "authflow/OAuthSessionCoordinator.h"

#include <QDesktopServices>

namespace alignetta::authflow {

QString OAuthSessionError::description() const {
    switch (code_) {
    case Code::canceledLogin: return QStringLiteral("The sign-in was cancelled.");
    case Code::badServerResponse: return QStringLiteral("The sign-in ended without a response.");
    case Code::browserUnavailable: return QStringLiteral("The sign-in page could not be opened in a browser.");
    }
    return {};
}

OAuthSessionCoordinator::OAuthSessionCoordinator(URLOpener opener, QObject* parent)
    : QObject(parent), opener_(opener ? std::move(opener) : URLOpener([](const QUrl& url) {
                                          return QDesktopServices::openUrl(url);
                                      })) {}

OAuthSessionCoordinator::~OAuthSessionCoordinator() = default;

void OAuthSessionCoordinator::authenticate(const QUrl& signInURL, const QString& callbackURLScheme,
                                           Completion completion) {
    if (activeSession_) {
        // The replaced sign-in is released as cancelled, so its caller never waits forever.
        ActiveSession previous = std::move(*activeSession_);
        activeSession_.reset();
        previous.completion(OAuthSessionError(OAuthSessionError::Code::canceledLogin));
    }
    const quint64 id = nextId_++;
    activeSession_ = ActiveSession{id, callbackURLScheme, std::move(completion)};
    // finish checks the id, so if this sign-in was already ended or replaced during the opener
    // call, the failure is dropped.
    if (!opener_(signInURL)) finish(id, OAuthSessionError(OAuthSessionError::Code::browserUnavailable));
}

bool OAuthSessionCoordinator::handleOpenURL(const QUrl& url) {
    if (!activeSession_) return false;
    // URLs of other schemes are left to other handlers and return false. The scheme comparison
    // ignores case, so "MyApp" matches "myapp".
    if (url.scheme().compare(activeSession_->callbackScheme, Qt::CaseInsensitive) != 0) return false;
    // An invalid URL that carries the right scheme is still consumed. It ends the sign-in with
    // badServerResponse.
    if (!url.isValid()) {
        finish(activeSession_->id, OAuthSessionError(OAuthSessionError::Code::badServerResponse));
        return true;
    }
    finish(activeSession_->id, url);
    return true;
}

void OAuthSessionCoordinator::cancel() {
    if (activeSession_) finish(activeSession_->id, OAuthSessionError(OAuthSessionError::Code::canceledLogin));
}

bool OAuthSessionCoordinator::hasActiveSession() const { return activeSession_.has_value(); }

void OAuthSessionCoordinator::finish(quint64 id, Result<QUrl, OAuthSessionError> result) {
    // A stale id (a sign-in already finished or replaced) is ignored, so each completion runs at
    // most once.
    if (!activeSession_ || activeSession_->id != id) return;
    Completion completion = std::move(activeSession_->completion);
    activeSession_.reset();
    completion(std::move(result));
}

}  // namespace alignetta::authflow
