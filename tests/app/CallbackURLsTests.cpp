/*
 * Checks CallbackURLs::open, which passes on only a URL matching the configured callback. Each
 * rejected URL is logged as a masked critical line under the AppDelegate category. The hooks
 * supply the configuration, open the settings page and receive the accepted callback, and the
 * fixture records the last two in calls.
 */
#include "app/CallbackURLs.h"
#include "platform/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace alignetta {
namespace {

struct CallbackURLsTest : ::testing::Test {
    QStringList calls;
    CallbackURLs::Hooks hooks{
        [] {
            return std::optional<authflow::AuthFlowConfiguration>(authflow::AuthFlowConfiguration{
                QUrl("https://project.example.co"), "anon", QUrl("alignetta://auth/callback"), "Alignetta"});
        },
        [this] { calls << "settings"; },
        [this](const QUrl& url) { calls << "callback " + url.toString(); },
    };
};

TEST_F(CallbackURLsTest, OnlyTheConfiguredCallbackIsPassedOnAndOthersAreLoggedMasked) {
    test::LogCapture log("AppDelegate");
    const QString good = "alignetta://auth/callback?code=123456";
    // Each entry differs from the configured callback in the one part named beside it.
    const QStringList rejected = {
        "https://auth/callback?code=1",           // scheme
        "alignetta://evil/callback?code=1",       // host
        "alignetta://auth/callback/x?code=1",     // path
        "alignetta://auth:99/callback?code=1",    // port
        "alignetta://me:pw@auth/callback?code=1"  // credentials
    };
    QList<QUrl> urls{QUrl(good)};
    for (const QString& text : rejected) urls << QUrl(text);
    CallbackURLs::open(urls, true, hooks);

    // The settings page opens once, before the URLs are looked at.
    EXPECT_EQ(calls, (QStringList{"settings", "callback " + good}));
    const auto lines = log.lines();
    // One log line per rejected URL, in input order; the accepted URL logs nothing.
    ASSERT_EQ(lines.size(), size_t(rejected.size()));
    for (int i = 0; i < rejected.size(); ++i) {
        EXPECT_EQ(lines[size_t(i)].first, QtCriticalMsg);
        // The logged form is maskHash of the fully encoded URL, so the code in the query never
        // reaches the log.
        EXPECT_EQ(lines[size_t(i)].second, "Rejected auth callback candidate: " +
                                               logging::maskHash(QUrl(rejected[i]).toString(QUrl::FullyEncoded)));
        EXPECT_FALSE(lines[size_t(i)].second.contains("code=1"));
    }
}

TEST_F(CallbackURLsTest, NothingWithoutSignInOrWithoutURLs) {
    test::LogCapture log("AppDelegate");
    // With the flag false nothing happens, even for a matching URL. An empty list with the flag
    // true doesn't open settings either.
    CallbackURLs::open({QUrl("alignetta://auth/callback?code=1"), QUrl("bad://x")}, false, hooks);
    CallbackURLs::open({}, true, hooks);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(CallbackURLsTest, AConfigurationGoneMissingRejectsEvenTheCallback) {
    test::LogCapture log("AppDelegate");
    // With no configuration, settings still open, but the callback itself is rejected and logged
    // once.
    hooks.configuration = [] { return std::optional<authflow::AuthFlowConfiguration>(); };
    CallbackURLs::open({QUrl("alignetta://auth/callback?code=1")}, true, hooks);
    EXPECT_EQ(calls, QStringList{"settings"});
    EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace alignetta
