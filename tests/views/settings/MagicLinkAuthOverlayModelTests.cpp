/*
 * Tests MagicLinkAuthOverlayModel, the state machine behind a sign-in overlay with email, code and
 * account steps. The model works against a FakeAccountEnvironment. Each action records a call,
 * which the test resolves and removes with complete(), while publish() pushes states that no call
 * asked for. The model reacts by moving between steps, setting errors and rewriting the shared
 * draftEmail string. One ManualScheduler is passed for two constructor parameters, so the resend
 * countdown moves only through advance(). Tests configure the environment before open(), because
 * the opening step follows its current state.
 */
#include "views/settings/MagicLinkAuthOverlayModel.h"

#include "AccountFakes.h"
#include "platform/Scheduler.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::settings;
using authflow::AuthState;
using Step = MagicLinkAuthOverlayModel::Step;
using test::signedInAs;

namespace {

// rejected is what the environment reports for a wrong code, and tooMany is the model's own text
// once the fifth rejection arrives.
const QString rejected = QStringLiteral("That code did not work or has expired.");
const QString tooMany = QStringLiteral("Too many incorrect attempts. Request a new code.");

// An overlay over the fake application side, on a clock that moves only when
// the test says so. The overlay appears at the start time.
class OverlayFixture : public ::testing::Test {
protected:
    void open() {
        // The model writes into draftEmail, so tests read the address field's text straight from
        // it.
        model = std::make_unique<MagicLinkAuthOverlayModel>(environment, draftEmail, clock, clock);
        model->appear();
    }
    void advance(int milliseconds) { clock->advance(std::chrono::milliseconds(milliseconds)); }

    // Asks for a code for `typed` and lets the request succeed half a second
    // after the last tick.
    void enterCodeStep(const QString& typed = QStringLiteral("ada@example.org")) {
        model->setDraftEmail(typed);
        // This puts the send half a second after opening, between two one-second ticks, which is
        // why the countdown reads 61 right after it.
        advance(500);
        model->sendCode();
        ASSERT_EQ(environment.calls.size(), 1u);
        // Completing with the address of the call itself moves the model into the code step for
        // that address.
        environment.complete(AuthState::awaitingEmailCode(environment.calls.front().email));
        ASSERT_EQ(model->mode().step, Step::code);
    }
    void rejectCode() {
        model->setDraftCode(QStringLiteral("111111"));
        model->verifyCode();
        environment.complete(AuthState::failed(rejected));
    }

    test::FakeAccountEnvironment environment;
    QString draftEmail;
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<MagicLinkAuthOverlayModel> model;
};

// canContinue refuses only whitespace, and anything else is sent after trimming and lower-casing.
TEST_F(OverlayFixture, OnlyAnEmptyAddressIsRefusedAndTheSentOneIsTrimmedAndLowerCased) {
    open();
    EXPECT_EQ(model->mode().step, Step::email);
    EXPECT_EQ(model->title(), "Sign In");
    EXPECT_EQ(model->subtitle(), "Enter your email to sign in.");

    model->setDraftEmail(QStringLiteral(" \n\t"));
    EXPECT_FALSE(model->canContinue());
    model->sendCode();  // the guard behind the disabled button
    EXPECT_EQ(model->errorMessage(), QString("Enter a valid email address."));
    EXPECT_TRUE(environment.calls.empty());

    // No other check of the address's form.
    model->setDraftEmail(QStringLiteral("  Not An Address\n"));
    EXPECT_TRUE(model->canContinue());
    model->sendCode();
    ASSERT_EQ(environment.calls.size(), 1u);
    // Leading spaces and the newline are trimmed and the capitals lowered, with no check that this
    // is an address.
    EXPECT_EQ(environment.calls[0].email, "not an address");
    EXPECT_FALSE(model->errorMessage());
    EXPECT_TRUE(model->isSubmitting());
    EXPECT_EQ(model->continueTitle(), "Sending...");
    EXPECT_FALSE(model->canContinue());

    // The field then shows the address the state reports.
    environment.complete(AuthState::awaitingEmailCode(QStringLiteral("reported@example.org")));
    EXPECT_FALSE(model->isSubmitting());
    EXPECT_EQ(model->mode(), (MagicLinkAuthOverlayModel::Mode{Step::code, "reported@example.org"}));
    // The shared draft now holds the reported address, not the one that was sent.
    EXPECT_EQ(draftEmail, "reported@example.org");
    EXPECT_EQ(model->title(), "Check Your Email");
    EXPECT_EQ(model->subtitle(), "Check your email for login code.");
}

TEST_F(OverlayFixture, WithoutSignInConfiguredNothingCanBeSent) {
    // With configured false the button stays disabled even for a non-empty address, and the
    // environment's message is exposed unchanged.
    environment.configured = false;
    environment.configurationMessage = QStringLiteral("Sign-in is not configured on this build.");
    open();
    model->setDraftEmail(QStringLiteral("ada@example.org"));
    EXPECT_FALSE(model->canContinue());
    EXPECT_EQ(model->configurationMessage(), environment.configurationMessage);
}

TEST_F(OverlayFixture, AFailedCodeRequestShowsItsMessageInTheEmailStep) {
    open();
    model->setDraftEmail(QStringLiteral("ada@example.org"));
    model->sendCode();
    environment.complete(AuthState::failed(QStringLiteral("The network connection was lost.")));
    // A failed request leaves the email step showing the message, with the button enabled again.
    EXPECT_EQ(model->mode().step, Step::email);
    EXPECT_EQ(model->errorMessage(), QString("The network connection was lost."));
    EXPECT_FALSE(model->isSubmitting());
    EXPECT_TRUE(model->canContinue());

    // A failing Resend from the code step goes back to the address too.
    model->sendCode();
    environment.complete(AuthState::awaitingEmailCode(QStringLiteral("ada@example.org")));
    // 61,000 ms passes the 60-second wait counted from the successful send, so the next sendCode
    // is a permitted resend.
    advance(61'000);
    model->sendCode();
    environment.complete(AuthState::failed(QStringLiteral("Rate limit reached.")));
    EXPECT_EQ(model->mode().step, Step::email);
    EXPECT_EQ(model->errorMessage(), QString("Rate limit reached."));
}

TEST_F(OverlayFixture, TheCountdownStartsAt61RightAfterASendAndCountsTicks) {
    open();
    enterCodeStep();
    // Measured against the last tick, half a second before the send.
    EXPECT_EQ(model->secondsUntilResend(), 61);
    EXPECT_EQ(model->resendTitle(), "Resend in 61s");
    EXPECT_FALSE(model->canResend());

    advance(500);  // the tick one second after opening
    EXPECT_EQ(model->secondsUntilResend(), 60);
    // This lands 59 seconds after opening: 60.5 minus 59 leaves 1.5 seconds, shown rounded up as
    // 2.
    advance(58'000);
    EXPECT_EQ(model->resendTitle(), "Resend in 2s");
    advance(1'000);  // sixty seconds after opening, half a second before the time
    EXPECT_EQ(model->secondsUntilResend(), 1);
    EXPECT_FALSE(model->canResend());
    // At 61 seconds after opening the tick reaches the available time, so the count is 0 and
    // Resend is allowed.
    advance(1'000);
    EXPECT_EQ(model->secondsUntilResend(), 0);
    EXPECT_EQ(model->resendTitle(), "Resend Code");
    EXPECT_TRUE(model->canResend());

    // A Resend that succeeds clears the code, the error and the count and restarts.
    rejectCode();
    ASSERT_EQ(model->failedAttempts(), 1);
    // A partial code and one failure are in place, so the successful resend has something to
    // clear.
    model->setDraftCode(QStringLiteral("12"));
    model->sendCode();
    EXPECT_EQ(model->resendTitle(), "Sending...");
    environment.complete(AuthState::awaitingEmailCode(QStringLiteral("ada@example.org")));
    EXPECT_EQ(model->failedAttempts(), 0);
    EXPECT_EQ(model->draftCode(), "");
    EXPECT_FALSE(model->errorMessage());
    // The resend went out exactly on the 61-second tick, so the new available time is 60 whole
    // seconds away.
    EXPECT_EQ(model->secondsUntilResend(), 60);
}

TEST_F(OverlayFixture, UseDifferentEmailKeepsTheAddressAndTheCountdown) {
    open();
    enterCodeStep(QStringLiteral("Ada@Example.org"));
    rejectCode();
    const auto resendAt = model->resendAvailableAt();
    advance(10'000);

    // Going back clears the code, the attempts and the error without any environment call, and
    // leaves resendAvailableAt untouched.
    model->useDifferentEmail();
    EXPECT_EQ(model->mode().step, Step::email);
    // The draft holds the lower-cased address the code step was entered with.
    EXPECT_EQ(draftEmail, "ada@example.org");
    EXPECT_EQ(model->draftCode(), "");
    EXPECT_EQ(model->failedAttempts(), 0);
    EXPECT_FALSE(model->errorMessage());
    EXPECT_EQ(model->resendAvailableAt(), resendAt);
    EXPECT_TRUE(environment.calls.empty());

    // Asking again from the address step restarts it.
    model->sendCode();
    environment.complete(AuthState::awaitingEmailCode(QStringLiteral("ada@example.org")));
    // A new send replaces the kept time with one 60 seconds from now.
    EXPECT_EQ(*model->resendAvailableAt(), clock->now().addSecs(60));
}

TEST_F(OverlayFixture, RejectedCodesCountDownTheAttemptsAndTheFifthLocksSignIn) {
    open();
    enterCodeStep();
    model->setDraftCode(QStringLiteral("12345"));
    // canSubmitCode needs six characters, so five is refused.
    EXPECT_FALSE(model->canSubmitCode());
    model->setDraftCode(QStringLiteral("123456"));
    EXPECT_TRUE(model->canSubmitCode());

    model->verifyCode();
    EXPECT_EQ(model->signInTitle(), "Checking...");
    EXPECT_FALSE(model->canSubmitCode());
    // While a check is pending, both submitting and resending are disabled.
    EXPECT_FALSE(model->canResend());
    ASSERT_EQ(environment.calls.size(), 1u);
    EXPECT_EQ(environment.calls[0].email, "ada@example.org");
    EXPECT_EQ(environment.calls[0].code, "123456");
    environment.complete(AuthState::failed(rejected));
    EXPECT_EQ(model->failedAttempts(), 1);
    EXPECT_EQ(model->errorMessage(), rejected);
    // Remaining attempts are five minus failures, so one failure leaves 4.
    EXPECT_EQ(model->attemptsLine(), QString("4 attempts remaining"));
    EXPECT_EQ(model->mode().step, Step::code);

    for (int i = 0; i < 3; ++i) rejectCode();
    EXPECT_EQ(model->attemptsLine(), QString("1 attempts remaining"));  // stays plural
    EXPECT_EQ(model->errorMessage(), rejected);

    rejectCode();
    EXPECT_EQ(model->failedAttempts(), 5);
    // At five failures the attempts line disappears, and tooMany replaces the environment's
    // message.
    EXPECT_FALSE(model->attemptsLine());
    EXPECT_EQ(model->errorMessage(), tooMany);
    model->setDraftCode(QStringLiteral("654321"));
    EXPECT_FALSE(model->canSubmitCode());
    model->verifyCode();  // the guard
    // The guard issues nothing, and calls is empty because every earlier call was completed.
    EXPECT_TRUE(environment.calls.empty());
    EXPECT_EQ(model->errorMessage(), tooMany);
}

TEST_F(OverlayFixture, OtherScriptsDigitsAreShownAsTypedAndSentAsAscii) {
    open();
    enterCodeStep();
    const QString typed = QString::fromUtf8("\u0661\u0662\u0663\u0664\u0665\u0666");
    // The draft keeps the Arabic-Indic digits for display, and only the value handed to the
    // environment is converted, as asciiDecimalDigits does.
    model->setDraftCode(typed);
    EXPECT_EQ(model->draftCode(), typed);
    ASSERT_TRUE(model->canSubmitCode());
    model->verifyCode();
    ASSERT_EQ(environment.calls.size(), 1u);
    EXPECT_EQ(environment.calls[0].code, "123456");
    EXPECT_EQ(model->draftCode(), typed);
}

TEST_F(OverlayFixture, AnAcceptedCodeShowsTheAccountAndSignOutReturnsToTheAddress) {
    open();
    enterCodeStep();
    model->setDraftCode(QStringLiteral("123456"));
    model->verifyCode();
    environment.complete(signedInAs(QStringLiteral("ada@example.org")));
    EXPECT_EQ(model->mode().step, Step::account);
    EXPECT_EQ(model->title(), "Signed In");
    EXPECT_EQ(model->subtitle(), "Your account is connected.");
    EXPECT_EQ(model->accountEmail(), QString("ada@example.org"));

    model->signOut();
    ASSERT_EQ(environment.calls.size(), 1u);
    EXPECT_EQ(environment.calls[0].operation, "signOut");
    environment.complete(AuthState::signedOut());
    EXPECT_EQ(model->mode().step, Step::email);
    // After sign-out the address field keeps the account's address.
    EXPECT_EQ(draftEmail, "ada@example.org");

    // A failed sign-out shows its message in the address step.
    environment.publish(signedInAs(QStringLiteral("ada@example.org")));
    ASSERT_EQ(model->mode().step, Step::account);
    model->signOut();
    environment.complete(AuthState::failed(QStringLiteral("Sign-out failed.")));
    EXPECT_EQ(model->mode().step, Step::email);
    EXPECT_EQ(model->errorMessage(), QString("Sign-out failed."));
}

TEST_F(OverlayFixture, OnlyDismissClosesTheOverlay) {
    // Neither sign-in nor sign-out clears environment.sheet, and dismiss() clears it without
    // issuing or cancelling any call.
    environment.sheet = true;
    open();
    enterCodeStep();
    model->setDraftCode(QStringLiteral("123456"));
    model->verifyCode();
    environment.complete(signedInAs(QStringLiteral("ada@example.org")));
    model->signOut();
    environment.complete(AuthState::signedOut());
    EXPECT_TRUE(environment.sheet);  // no state change closes it
    model->dismiss();
    EXPECT_FALSE(environment.sheet);
    EXPECT_TRUE(environment.calls.empty());  // nothing sent or cancelled
}

TEST_F(OverlayFixture, OpeningFollowsTheCurrentState) {
    struct Case {
        const char* name;
        AuthState state;
        Step step;
        std::optional<QString> error;
        QString field;
    };
    // Awaiting-code and external-callback states open the code step, signed in opens account, and
    // the rest open email, with only failed carrying an error. The field takes the state's address
    // when there is one and otherwise keeps what was typed.
    const std::vector<Case> cases = {
        {"waiting for a code", AuthState::awaitingEmailCode("ada@example.org"), Step::code, std::nullopt, "ada@example.org"},
        {"signed in", signedInAs(QStringLiteral("grace@example.org")), Step::account, std::nullopt, "grace@example.org"},
        {"signed in without address", signedInAs(std::nullopt), Step::account, std::nullopt, "typed@example.org"},
        {"failed", AuthState::failed("Session expired."), Step::email, QString("Session expired."), "typed@example.org"},
        {"signed out", AuthState::signedOut(), Step::email, std::nullopt, "typed@example.org"},
        {"loading", AuthState::loading(), Step::email, std::nullopt, "typed@example.org"},
        {"external callback", AuthState::awaitingExternalCallback(), Step::code, std::nullopt, "typed@example.org"},
    };
    for (const Case& c : cases) {
        environment.state = c.state;
        // The draft is reset to mixed case with a trailing space each round, and the comparison
        // trims and lower-cases it.
        draftEmail = QStringLiteral("Typed@Example.org ");
        // A fresh model is built for each case, so every opening reads the state just set.
        open();
        EXPECT_EQ(model->mode().step, c.step) << c.name;
        EXPECT_EQ(model->errorMessage(), c.error) << c.name;
        EXPECT_EQ(draftEmail.trimmed().toLower(), c.field) << c.name;
        if (c.step == Step::code) {
            EXPECT_EQ(model->draftCode(), "") << c.name;
            EXPECT_EQ(model->failedAttempts(), 0) << c.name;
            // Opening into the code step starts a fresh 60-second countdown from now.
            EXPECT_EQ(*model->resendAvailableAt(), clock->now().addSecs(60)) << c.name;
        }
    }
}

// Published states adjust the step. A repeat of the same awaiting address keeps the draft and
// attempts, loading leaves the step alone, signed in moves to account and clears the error, and an
// external callback returns to code.
TEST_F(OverlayFixture, LaterStatesMoveTheStep) {
    open();
    enterCodeStep();
    rejectCode();
    // The same address again (the store's second report) keeps what is typed.
    model->setDraftCode(QStringLiteral("12"));
    environment.publish(AuthState::awaitingEmailCode(QStringLiteral("ada@example.org")));
    EXPECT_EQ(model->draftCode(), "12");
    EXPECT_EQ(model->failedAttempts(), 1);
    environment.publish(AuthState::loading());
    EXPECT_EQ(model->mode().step, Step::code);
    EXPECT_EQ(model->draftCode(), "12");

    environment.publish(signedInAs(QStringLiteral("ada@example.org")));  // signed in elsewhere
    EXPECT_EQ(model->mode().step, Step::account);
    EXPECT_FALSE(model->errorMessage());

    environment.publish(AuthState::awaitingExternalCallback());
    // The callback state is built with no address, so the code step keeps the one from before.
    EXPECT_EQ(model->mode(), (MagicLinkAuthOverlayModel::Mode{Step::code, "ada@example.org"}));
}

TEST_F(OverlayFixture, ARequestThatCompletesAfterTheCloseChangesNothing) {
    open();
    model->setDraftEmail(QStringLiteral("ada@example.org"));
    model->sendCode();
    model.reset();
    // The model is gone, but the late result still becomes the environment's state, so the next
    // open starts in the code step.
    environment.complete(AuthState::awaitingEmailCode(QStringLiteral("ada@example.org")));
    // The next opening picks the state up.
    open();
    EXPECT_EQ(model->mode().step, Step::code);
}

}  // namespace
