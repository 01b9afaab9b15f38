#pragma once

#include "authflow/AuthModels.h"
#include "platform/Cancellable.h"
#include "views/settings/AccountEnvironment.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace alignetta {
class Clock;
class Scheduler;
}  // namespace alignetta

namespace alignetta::settings {

// The e-mail code sign-in overlay's state and rules, without widgets: which
// step it shows (address, code, signed in), the error line, the typed code,
// the count of rejected codes and the Resend countdown, and what each button
// does.
//
// The overlay follows the environment's sign-in state: it reacts to every
// change of it (equal re-assignments are ignored, as they change nothing the
// user sees) and reads it again when one of its own requests completes.
// Requests that complete after the model is gone change nothing.
//
// The countdown is measured against `now`, the time of the last one-second
// tick, not against the clock: right after a send it can read 61. Main thread
// only; a test drives time through a manual scheduler.
class MagicLinkAuthOverlayModel : public QObject {
    Q_OBJECT
public:
    enum class Step { email, code, account };
    struct Mode {
        Step step = Step::email;
        QString email;  // the address the code went to (code step only)
        bool operator==(const Mode&) const = default;
    };

    static constexpr int kMaximumAttempts = 5;
    static constexpr int kResendDelaySeconds = 60;

    // `draftEmail` is the page's address field, which outlives the overlay.
    MagicLinkAuthOverlayModel(AccountEnvironment& environment, QString& draftEmail, std::shared_ptr<Clock> clock,
                              std::shared_ptr<Scheduler> scheduler, QObject* parent = nullptr);
    ~MagicLinkAuthOverlayModel() override;

    // The overlay was shown: takes the signed-in address, syncs with the
    // sign-in state and starts the one-second ticks.
    void appear();

    // ---- state ----------------------------------------------------------------
    const Mode& mode() const { return mode_; }
    bool isSubmitting() const { return isSubmitting_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    const QString& draftEmail() const { return draftEmail_; }
    const QString& draftCode() const { return draftCode_; }
    int failedAttempts() const { return failedAttempts_; }
    const std::optional<QDateTime>& resendAvailableAt() const { return resendAvailableAt_; }
    const QDateTime& now() const { return now_; }

    // The e-mail field was edited.
    void setDraftEmail(const QString& text);
    // The hidden code field was edited: keeps its first six digits.
    void setDraftCode(const QString& text);

    // ---- what the card shows ----------------------------------------------------
    QString title() const;
    QString subtitle() const;
    // The e-mail step's configuration warning, when there is one.
    std::optional<QString> configurationMessage() const;
    QString continueTitle() const;
    bool canContinue() const;
    bool canSubmitCode() const;
    QString signInTitle() const;
    int secondsUntilResend() const;
    QString resendTitle() const;
    bool canResend() const;
    // "%lld attempts remaining" after one to four rejected codes.
    std::optional<QString> attemptsLine() const;
    // The signed-in address of the account step.
    std::optional<QString> accountEmail() const;

    // ---- actions ------------------------------------------------------------------
    // Continue and Resend.
    void sendCode();
    // Sign In, with the address of the code step.
    void verifyCode();
    void useDifferentEmail();
    void signOut();
    // Backdrop, close button and Done: closes the overlay; nothing is cancelled.
    void dismiss();
    // One timer tick.
    void tick(const QDateTime& time);

    static QString normalizedEmail(const QString& text);

signals:
    // After any value the card shows changed.
    void changed();

private:
    void syncWithAuthState(const authflow::AuthState& state);
    void onEnvironmentAuthStateChanged();
    void applySendResult(const QString& sentEmail);
    void applyVerifyResult();
    void enterCodeMode(const QString& email);
    void setDraftEmailValue(const QString& email);

    AccountEnvironment& environment_;
    QString& draftEmail_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Scheduler> scheduler_;
    Cancellable ticks_;

    Mode mode_;
    bool isSubmitting_ = false;
    std::optional<QString> errorMessage_;
    QString draftCode_;
    int failedAttempts_ = 0;
    std::optional<QDateTime> resendAvailableAt_;
    QDateTime now_;
    std::optional<authflow::AuthState> lastSeenState_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace alignetta::settings
