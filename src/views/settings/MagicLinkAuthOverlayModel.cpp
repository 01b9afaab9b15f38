/*
 * Drives the sign-in card's state from the account environment. appear() seeds the address and
 * step from the current sign-in state and starts one-second ticks. The actions send or verify a
 * code through the environment, and their callbacks read the environment's state again to pick the
 * next step. Separately, every environment state change that differs from the last one seen is
 * folded into the step by syncWithAuthState. Each public mutation ends in one changed() emit;
 * setDraftEmailValue and enterCodeMode emit nothing, so their callers must.
 */
#include "views/settings/MagicLinkAuthOverlayModel.h"

#include "platform/Scheduler.h"
#include "views/settings/DigitCode.h"

#include <cmath>
#include <cstdio>

namespace alignetta::settings {

using authflow::AuthState;
using Case = authflow::AuthState::Case;

// now_ starts at the clock's time so the countdown has a reference before the first tick. The
// environment's changed() is forwarded as this model's changed(), because the configuration and
// account lines read straight from the environment.
MagicLinkAuthOverlayModel::MagicLinkAuthOverlayModel(AccountEnvironment& environment, QString& draftEmail,
                                                     std::shared_ptr<Clock> clock, std::shared_ptr<Scheduler> scheduler,
                                                     QObject* parent)
    : QObject(parent),
      environment_(environment),
      draftEmail_(draftEmail),
      clock_(std::move(clock)),
      scheduler_(std::move(scheduler)),
      now_(clock_->now()) {
    connect(&environment_, &AccountEnvironment::authStateChanged, this,
            &MagicLinkAuthOverlayModel::onEnvironmentAuthStateChanged);
    connect(&environment_, &AccountEnvironment::changed, this, &MagicLinkAuthOverlayModel::changed);
}

// Besides this flag, the weak copies held by pending request callbacks expire once alive_ is
// destroyed with the model, and those callbacks then return without touching it.
MagicLinkAuthOverlayModel::~MagicLinkAuthOverlayModel() { *alive_ = false; }

void MagicLinkAuthOverlayModel::appear() {
    // A signed-in address replaces the draft without an emit; the single changed() at the end
    // covers it, and syncWithAuthState may still overwrite it through enterCodeMode.
    if (const auto user = environment_.currentUser(); user && user->email) setDraftEmailValue(*user->email);
    const AuthState state = environment_.authState();
    // Recording the state here turns an equal authStateChanged right after appearing into a no-op
    // in onEnvironmentAuthStateChanged.
    lastSeenState_ = state;
    syncWithAuthState(state);
    // Each tick stores the clock's time as now_ and emits changed(), which is what makes the
    // Resend countdown advance on screen.
    ticks_ = scheduler_->scheduleRepeating(std::chrono::seconds(1), [this] { tick(clock_->now()); });
    emit changed();
}

// ---- state ------------------------------------------------------------------------

void MagicLinkAuthOverlayModel::setDraftEmail(const QString& text) {
    // This writes through the reference into the page's own field, so the typed address survives
    // closing the overlay.
    if (text == draftEmail_) return;
    draftEmail_ = text;
    emit changed();
}

// This writes the page's field without emitting, for paths where a changed() emit follows later.
void MagicLinkAuthOverlayModel::setDraftEmailValue(const QString& email) { draftEmail_ = email; }

void MagicLinkAuthOverlayModel::setDraftCode(const QString& text) {
    // Filtering comes before the comparison, so an edit whose added characters are all dropped by
    // the filter leaves the code as it is and emits nothing.
    const QString code = digitcode::filterCode(text);
    if (code == draftCode_) return;
    draftCode_ = code;
    emit changed();
}

// ---- what the card shows ------------------------------------------------------------

QString MagicLinkAuthOverlayModel::title() const {
    switch (mode_.step) {
        case Step::email: return QStringLiteral("Sign In");
        case Step::code: return QStringLiteral("Check Your Email");
        case Step::account: return QStringLiteral("Signed In");
    }
    // Reached only for a Step value outside the three listed.
    return {};
}

QString MagicLinkAuthOverlayModel::subtitle() const {
    switch (mode_.step) {
        case Step::email: return QStringLiteral("Enter your email to sign in.");
        case Step::code: return QStringLiteral("Check your email for login code.");
        case Step::account: return QStringLiteral("Your account is connected.");
    }
    return {};
}

std::optional<QString> MagicLinkAuthOverlayModel::configurationMessage() const {
    return environment_.authConfigurationMessage();
}

QString MagicLinkAuthOverlayModel::continueTitle() const {
    return isSubmitting_ ? QStringLiteral("Sending...") : QStringLiteral("Continue");
}

bool MagicLinkAuthOverlayModel::canContinue() const {
    // Whitespace-only input normalizes to empty and so never enables Continue; a missing auth
    // configuration disables it whatever the address.
    return !isSubmitting_ && environment_.isAuthConfigured() && !normalizedEmail(draftEmail_).isEmpty();
}

bool MagicLinkAuthOverlayModel::canSubmitCode() const {
    // Only the digits' code points are counted, so other characters in the field don't count, and
    // the count must equal the full length exactly. After the last allowed rejection, Sign In
    // stays disabled until a new code resets the count.
    return !isSubmitting_ && digitcode::codePointCount(digitcode::digitsOnly(draftCode_)) == digitcode::kLength &&
           failedAttempts_ < kMaximumAttempts;
}

QString MagicLinkAuthOverlayModel::signInTitle() const {
    return isSubmitting_ ? QStringLiteral("Checking...") : QStringLiteral("Sign In");
}

int MagicLinkAuthOverlayModel::secondsUntilResend() const {
    if (!resendAvailableAt_) return 0;
    const qint64 milliseconds = now_.msecsTo(*resendAvailableAt_);
    if (milliseconds <= 0) return 0;
    // This rounds up to whole seconds against now_, the last tick's time, not the clock. Example:
    // the send sets the deadline 60 s after the clock's time. If the last tick was 0.5 s earlier,
    // the gap is 60500 ms, and (60500 + 999) / 1000 gives 61.
    return static_cast<int>((milliseconds + 999) / 1000);
}

QString MagicLinkAuthOverlayModel::resendTitle() const {
    if (const int seconds = secondsUntilResend(); seconds > 0)
        return QStringLiteral("Resend in %1s").arg(seconds);
    // While any seconds remain, the countdown text wins over the sending state.
    return isSubmitting_ ? QStringLiteral("Sending...") : QStringLiteral("Resend Code");
}

// Resend adds the countdown to Continue's conditions, including a non-empty draft address.
bool MagicLinkAuthOverlayModel::canResend() const { return canContinue() && secondsUntilResend() == 0; }

std::optional<QString> MagicLinkAuthOverlayModel::attemptsLine() const {
    // The line is shown only after one to kMaximumAttempts minus one rejections. With 2 rejections
    // of 5 it reads "3 attempts remaining"; at zero or at the limit the error line speaks instead.
    if (failedAttempts_ < 1 || failedAttempts_ >= kMaximumAttempts) return std::nullopt;
    char text[64];
    std::snprintf(text, sizeof text, "%lld attempts remaining", static_cast<long long>(kMaximumAttempts - failedAttempts_));
    return QString::fromUtf8(text);
}

std::optional<QString> MagicLinkAuthOverlayModel::accountEmail() const {
    const auto user = environment_.currentUser();
    // An empty address is returned as none rather than as an empty string.
    if (!user || !user->email || user->email->isEmpty()) return std::nullopt;
    return *user->email;
}

// ---- actions ----------------------------------------------------------------------------

QString MagicLinkAuthOverlayModel::normalizedEmail(const QString& text) { return text.trimmed().toLower(); }

void MagicLinkAuthOverlayModel::sendCode() {
    const QString email = normalizedEmail(draftEmail_);
    if (email.isEmpty()) {
        errorMessage_ = QStringLiteral("Enter a valid email address.");
        emit changed();
        return;
    }
    isSubmitting_ = true;
    errorMessage_.reset();
    emit changed();
    // The callback holds only a weak reference to the token, so a reply that arrives after the
    // model is destroyed is dropped.
    std::weak_ptr<bool> alive = alive_;
    environment_.requestEmailCode(email, [this, alive, email] {
        if (alive.expired()) return;  // closed meanwhile: the next opening picks up the state
        applySendResult(email);
    });
}

void MagicLinkAuthOverlayModel::applySendResult(const QString& sentEmail) {
    // This reads the environment's state after the request rather than a result value. A sent code
    // moves to the code step and restarts the countdown and attempt count, and a failure shows its
    // message on the address step. Other states leave the step untouched, with the error already
    // cleared by sendCode.
    isSubmitting_ = false;
    const AuthState state = environment_.authState();
    switch (state.kind()) {
        case Case::awaitingEmailCode: enterCodeMode(state.email()); break;
        case Case::failed:
            errorMessage_ = state.message();
            mode_ = Mode{Step::email, {}};
            break;
        // Here the code step takes the address that was sent rather than one from the state.
        case Case::awaitingExternalCallback: enterCodeMode(sentEmail); break;
        case Case::authenticated:
        case Case::loading:
        case Case::signedOut: break;
    }
    emit changed();
}

void MagicLinkAuthOverlayModel::verifyCode() {
    // Only the code step carries the address to verify against.
    if (mode_.step != Step::code) return;
    const QString email = mode_.email;
    if (digitcode::digitsOnly(draftCode_).isEmpty()) {
        errorMessage_ = QStringLiteral("Enter the code from your email.");
        emit changed();
        return;
    }
    // This repeats canSubmitCode's attempt limit, so a call past the limit sends nothing.
    if (failedAttempts_ >= kMaximumAttempts) {
        errorMessage_ = QStringLiteral("Too many incorrect attempts. Request a new code.");
        emit changed();
        return;
    }
    isSubmitting_ = true;
    errorMessage_.reset();
    emit changed();
    // Digits of other scripts go out as ASCII: the server knows only those.
    const QString code = digitcode::asciiDecimalDigits(digitcode::digitsOnly(draftCode_));
    std::weak_ptr<bool> alive = alive_;
    environment_.verifyEmailCode(email, code, [this, alive] {
        if (alive.expired()) return;
        applyVerifyResult();
    });
}

void MagicLinkAuthOverlayModel::applyVerifyResult() {
    // Success moves to the account step. A failure counts one rejection, and on reaching
    // kMaximumAttempts (the fifth, with a limit of 5) the server's message is replaced by the
    // request-a-new-code text. Any other state leaves the step, the count and the error as they
    // are.
    isSubmitting_ = false;
    const AuthState state = environment_.authState();
    if (state.kind() == Case::authenticated) {
        mode_ = Mode{Step::account, {}};
        errorMessage_.reset();
    } else if (state.kind() == Case::failed) {
        ++failedAttempts_;
        errorMessage_ = failedAttempts_ >= kMaximumAttempts
                            ? QStringLiteral("Too many incorrect attempts. Request a new code.")
                            : state.message();
    }
    emit changed();
}

void MagicLinkAuthOverlayModel::useDifferentEmail() {
    // This returns to the address step and resets code, error and rejections. The Resend deadline
    // is kept, and the draft address stays so it can be edited.
    mode_ = Mode{Step::email, {}};
    errorMessage_.reset();
    draftCode_.clear();
    failedAttempts_ = 0;
    emit changed();
}

void MagicLinkAuthOverlayModel::signOut() {
    // The state change that follows moves the step back to the address.
    environment_.signOut([] {});
}

// This only clears the environment's flag; a request in flight keeps running, and its callback
// still applies while the model exists.
void MagicLinkAuthOverlayModel::dismiss() { environment_.setShowingAuthSheet(false); }

void MagicLinkAuthOverlayModel::tick(const QDateTime& time) {
    now_ = time;
    emit changed();
}

// ---- following the sign-in state ---------------------------------------------------------

void MagicLinkAuthOverlayModel::onEnvironmentAuthStateChanged() {
    const AuthState state = environment_.authState();
    // Equal re-assignments are dropped. A differing state is remembered before syncing, so a
    // repeat of it is ignored next time.
    if (lastSeenState_ && *lastSeenState_ == state) return;
    lastSeenState_ = state;
    syncWithAuthState(state);
    emit changed();
}

void MagicLinkAuthOverlayModel::syncWithAuthState(const AuthState& state) {
    switch (state.kind()) {
        case Case::awaitingEmailCode:
            // When already on the code step, only the address is updated, and the typed code,
            // rejections and countdown are kept; from any other step, enterCodeMode resets them
            // all.
            if (mode_.step == Step::code) {
                setDraftEmailValue(state.email());
                mode_ = Mode{Step::code, state.email()};
            } else {
                enterCodeMode(state.email());
            }
            break;
        case Case::authenticated:
            mode_ = Mode{Step::account, {}};
            errorMessage_.reset();
            break;
        case Case::failed:
            errorMessage_ = state.message();
            // A failure keeps the address or code step so the user can retry; only the account
            // step falls back to the address step.
            if (mode_.step == Step::account) mode_ = Mode{Step::email, {}};
            break;
        case Case::loading: break;
        case Case::signedOut:
            if (mode_.step == Step::account) mode_ = Mode{Step::email, {}};
            break;
        // This uses the normalized draft address. Each differing arrival of this state restarts
        // the countdown and the rejection count.
        case Case::awaitingExternalCallback: enterCodeMode(normalizedEmail(draftEmail_)); break;
    }
}

// Starts a fresh code step: the draft field takes the address, and the typed code, rejections and
// error are cleared. The Resend deadline is kResendDelaySeconds from the clock's present time, not
// from now_.
void MagicLinkAuthOverlayModel::enterCodeMode(const QString& email) {
    setDraftEmailValue(email);
    draftCode_.clear();
    failedAttempts_ = 0;
    errorMessage_.reset();
    resendAvailableAt_ = clock_->now().addSecs(kResendDelaySeconds);
    mode_ = Mode{Step::code, email};
}

}  // namespace alignetta::settings
