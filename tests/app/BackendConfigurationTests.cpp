/*
 * Checks how the app delegate builds its sign-in configuration and analytics service from bundle
 * keys and environment variables. A capture on the Launch log category shows which message, if
 * any, is reported. Each table row gives bundle keys and variables, then either the expected URL
 * and key or the start of the single critical line logged when no configuration results.
 */
#include "app/AppDelegate.h"

#include "support/LogCapture.h"

#include <gtest/gtest.h>

using namespace alignetta;

namespace {

// Full text of the missing-configuration message, matched as a prefix in the loop.
constexpr auto kMissing = "Auth config missing. Email-code sign in is disabled until Alignetta Supabase values are set.";
// Only the opening of the invalid-URL message is fixed here, checked with startsWith.
constexpr auto kInvalidStart = "Auth config invalid. AlignettaSupabaseURL must be a full https URL with a host, for example https://";

TEST(BackendConfiguration, KeysThenVariablesInOrderAndOnlyFullHttpsURLs) {
    struct Case {
        const char* name;
        QJsonObject info;
        QHash<QString, QString> environment;
        std::optional<QUrl> url;  // none: no configuration
        const char* key;
        const char* logStart;  // the error line, when there is one
    };
    // The rows read together: blank or whitespace-only values count as unset, and bundle keys win
    // over variables. The ALIGNETTA_ variables are tried before the plain ones. Values are
    // trimmed, and the scheme is matched without regard to case. Plain http and an https URL with
    // no host are both rejected.
    const std::vector<Case> cases = {
        {"blank key, second variable",
         {{"AlignettaSupabaseURL", "  "}, {"AlignettaSupabaseAnonKey", ""}},
         {{"SUPABASE_URL", "https://two.supabase.co"}, {"SUPABASE_ANON_KEY", "anon"}},
         QUrl("https://two.supabase.co"), "anon", nullptr},
        {"blank first variable skipped",
         {},
         {{"ALIGNETTA_SUPABASE_URL", " "}, {"SUPABASE_URL", "https://two.supabase.co"}, {"ALIGNETTA_SUPABASE_ANON_KEY", "k"}},
         QUrl("https://two.supabase.co"), "k", nullptr},
        {"first variable wins",
         {},
         {{"ALIGNETTA_SUPABASE_URL", "https://one.supabase.co"}, {"SUPABASE_URL", "https://two.supabase.co"},
          {"ALIGNETTA_SUPABASE_ANON_KEY", "k"}},
         QUrl("https://one.supabase.co"), "k", nullptr},
        {"key wins over variables, trimmed, scheme in capitals",
         {{"AlignettaSupabaseURL", "  HTTPS://key.supabase.co \n"}, {"AlignettaSupabaseAnonKey", " public-key "}},
         {{"ALIGNETTA_SUPABASE_URL", "https://one.supabase.co"}, {"ALIGNETTA_SUPABASE_ANON_KEY", "other"}},
         QUrl("HTTPS://key.supabase.co"), "public-key", nullptr},
        {"http", {{"AlignettaSupabaseURL", "http://abc.supabase.co"}, {"AlignettaSupabaseAnonKey", "k"}}, {},
         std::nullopt, nullptr, kInvalidStart},
        {"no host", {}, {{"ALIGNETTA_SUPABASE_URL", "https:///rest"}, {"SUPABASE_ANON_KEY", "k"}}, std::nullopt, nullptr,
         kInvalidStart},
        {"no key", {}, {{"SUPABASE_URL", "https://abc.supabase.co"}}, std::nullopt, nullptr, kMissing},
        {"nothing", {}, {}, std::nullopt, nullptr, kMissing},
    };
    // A fresh capture per row, so each row sees only its own log lines.
    for (const Case& c : cases) {
        test::LogCapture log("Launch");
        const auto configuration = AppDelegate::makeAuthFlowConfiguration(BundleInfo(c.info, c.environment));
        ASSERT_EQ(configuration.has_value(), c.url.has_value()) << c.name;
        if (configuration) {
            EXPECT_EQ(configuration->supabaseURL, *c.url) << c.name;
            EXPECT_EQ(configuration->supabaseKey, c.key) << c.name;
            // The callback URL and display name are the same whatever the inputs.
            EXPECT_EQ(configuration->callbackURL, QUrl("alignetta://auth/callback")) << c.name;
            EXPECT_EQ(configuration->appDisplayName, "Alignetta") << c.name;
            EXPECT_TRUE(log.lines().empty()) << c.name;
        } else {
            // Each failing row logs exactly one critical line, and an empty configuration yields
            // no auth store.
            ASSERT_EQ(log.lines().size(), 1u) << c.name;
            EXPECT_EQ(log.lines()[0].first, QtCriticalMsg) << c.name;
            EXPECT_TRUE(log.lines()[0].second.startsWith(c.logStart)) << c.name << log.lines()[0].second.toStdString();
            EXPECT_EQ(AppDelegate::makeAuthStore(configuration), nullptr) << c.name;
        }
    }
}

TEST(BackendConfiguration, WithoutAnalyticsValuesEventsGoNowhere) {
    test::LogCapture log("Launch");
    // Even with empty bundle and environment a service object is returned, not null, and an info
    // line says analytics are off.
    const auto analytics = AppDelegate::makeAnalyticsService(BundleInfo({}, {}));
    ASSERT_NE(analytics, nullptr);
    EXPECT_TRUE(log.contains(QtInfoMsg, "PostHog analytics config missing. Product analytics are disabled until "
                                        "Alignetta PostHog values are set."));
}

}  // namespace
