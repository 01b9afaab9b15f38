/*
 * Checks the callback-URL validator against a table of accepted and refused URLs, then drives
 * OAuthSessionCoordinator through a fake browser opener. The fixture's opener lambda records every
 * URL it is asked to open and reports success from openSucceeds. Each completion result is
 * appended to results, so a test can check how many completions fired and with what code.
 */
#include "authflow/OAuthSessionCoordinator.h"
#include "authflow/URLCallbackValidator.h"

#include <gtest/gtest.h>

using namespace alignetta::authflow;

TEST(URLCallbackValidatorTest, AcceptsAndRejects) {
    const QUrl expected("alignetta://auth/callback");
    // By these cases, scheme and host compare without case, while the path compares exactly, so
    // "CALLBACK" and a trailing slash fail. Query and fragment are ignored. A port, user info or a
    // missing host is refused.
    const std::pair<const char*, bool> cases[] = {
        {"alignetta://auth/callback", true},
        {"alignetta://auth/callback?code=abc#frag", true},
        {"alignetta://auth/callback?error=access_denied&error_description=no", true},
        {"ALIGNETTA://AUTH/callback", true},
        {"Alignetta://Auth/callback?code=1", true},
        {"alignetta://auth/CALLBACK", false},
        {"alignetta://auth/callback/", false},
        {"alignetta://auth:443/callback", false},
        {"alignetta://user@auth/callback", false},
        {"alignetta://user:pw@auth/callback", false},
        {"alignetta://:@auth/callback", false},
        {"alignetta:/callback", false},
        {"alignetta:///callback", false},
        {"alignetta://other/callback", false},
        {"alignetta://auth/other", false},
        {"alignetta://auth", false},
        {"https://auth/callback", false},
        {"alignetta://au th/callback", false},
    };
    for (const auto& [text, accepted] : cases)
        EXPECT_EQ(URLCallbackValidator::validate(QUrl(QString::fromUtf8(text)), expected), accepted) << text;
    EXPECT_FALSE(URLCallbackValidator::validate(QUrl(), expected));
    // A port passes when the expected URL names the same one, so the ":443" refusal above comes
    // from the mismatch and not from ports as such.
    EXPECT_TRUE(URLCallbackValidator::validate(QUrl("alignetta://auth:8080/callback"), QUrl("alignetta://auth:8080/callback")));
}

// opened and openSucceeds are declared before coordinator, so they are initialised before the
// lambda that captures this can be called.
class OAuthSessionCoordinatorTest : public ::testing::Test {
protected:
    QList<QUrl> opened;
    bool openSucceeds = true;
    OAuthSessionCoordinator coordinator{[this](const QUrl& url) {
        opened << url;
        return openSucceeds;
    }};
    std::vector<Result<QUrl, OAuthSessionError>> results;
    // Each call returns a new completion, and all of them append to the same results list.
    OAuthSessionCoordinator::Completion record() {
        return [this](Result<QUrl, OAuthSessionError> result) { results.push_back(result); };
    }
};

TEST_F(OAuthSessionCoordinatorTest, CallbackURLCompletesTheSignIn) {
    coordinator.authenticate(QUrl("https://example.test/auth/v1/authorize?provider=github"), "alignetta", record());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(results.empty());
    // An unrelated URL is not consumed and leaves the sign-in pending.
    EXPECT_FALSE(coordinator.handleOpenURL(QUrl("https://elsewhere/callback")));
    EXPECT_TRUE(coordinator.handleOpenURL(QUrl("ALIGNETTA://auth/callback?code=xyz")));
    ASSERT_EQ(results.size(), 1u);
    ASSERT_TRUE(results[0].ok());
    // The callback arrived with an upper-case scheme, yet the test expects the result to equal the
    // lower-case URL.
    EXPECT_EQ(results[0].value(), QUrl("alignetta://auth/callback?code=xyz"));
    // Once the sign-in has completed nothing is pending, so a later callback is refused and the
    // completion does not run twice.
    EXPECT_FALSE(coordinator.handleOpenURL(QUrl("alignetta://auth/callback?code=again")));
    EXPECT_EQ(results.size(), 1u);
}

TEST_F(OAuthSessionCoordinatorTest, CancelAndReplacementEndWithCancellation) {
    coordinator.authenticate(QUrl("https://example.test/a"), "alignetta", record());
    // Starting a second sign-in ends the first with canceledLogin, while the new one stays active
    // until cancel().
    coordinator.authenticate(QUrl("https://example.test/b"), "alignetta", record());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error().code(), OAuthSessionError::Code::canceledLogin);
    EXPECT_TRUE(coordinator.hasActiveSession());
    coordinator.cancel();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].error().code(), OAuthSessionError::Code::canceledLogin);
    EXPECT_FALSE(coordinator.hasActiveSession());
}

TEST_F(OAuthSessionCoordinatorTest, BrowserThatCannotOpenReleasesTheCaller) {
    openSucceeds = false;
    // When the opener returns false, the completion runs at once with browserUnavailable instead
    // of waiting for a callback.
    coordinator.authenticate(QUrl("https://example.test/a"), "alignetta", record());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].error().code(), OAuthSessionError::Code::browserUnavailable);
}
