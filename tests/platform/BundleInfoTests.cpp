/*
 * Checks how configuration values are read: keys compiled into the main bundle, a lookup that
 * tries an info key before a list of environment names, the project URL check, and the assembly of
 * URL and anon key into an auth configuration. The table-driven tests build a BundleInfo from a
 * JSON object and an environment map, so only the first test reads the real bundle.
 */
#include "platform/BundleInfo.h"

#include <gtest/gtest.h>

using namespace alignetta;

namespace {

TEST(BundleInfo, CompiledInKeysAreReadable) {
    const BundleInfo& bundle = BundleInfo::main();
    // Only the short version must be non-empty and free of '@'; the keys in the loop below need
    // only be present, so an empty value still passes.
    ASSERT_TRUE(bundle.string(infokeys::shortVersion).has_value());
    EXPECT_FALSE(bundle.string(infokeys::shortVersion)->isEmpty());
    EXPECT_FALSE(bundle.string(infokeys::shortVersion)->contains('@'));
    for (const char* key : {infokeys::buildNumber, infokeys::releaseChannel, infokeys::supabaseURL, infokeys::supabaseAnonKey,
                            infokeys::postHogProjectToken, infokeys::postHogHost, infokeys::updateFeedURL, infokeys::updatePublicKey}) {
        EXPECT_TRUE(bundle.string(key).has_value()) << key;
    }
}

TEST(BundleInfo, ConfigurationValuePrefersTheKeyThenTheEnvironmentInOrder) {
    struct Case {
        const char* name;
        QJsonObject info;
        QHash<QString, QString> environment;
        std::optional<QString> expected;
    };
    // A placeholder that was never substituted is returned as ordinary text, and an empty key with
    // an empty environment value gives no value at all.
    const std::vector<Case> cases = {
        {"key wins", {{"K", " from-key\n"}}, {{"A", "a"}, {"B", "b"}}, "from-key"},
        {"blank key falls through", {{"K", " \t\n"}}, {{"B", " b "}}, "b"},
        {"non-text key falls through", {{"K", 42}}, {{"A", "a"}}, "a"},
        {"first name wins", {}, {{"A", "a"}, {"B", "b"}}, "a"},
        {"blank first name skipped", {}, {{"A", "   "}, {"B", "b"}}, "b"},
        {"placeholder is a value", {{"K", "$(SUPABASE_URL)"}}, {}, "$(SUPABASE_URL)"},
        {"nothing", {{"K", ""}}, {{"A", ""}}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Lookup order, traced on the first case: the trimmed key text "from-key" wins although A
        // and B are both set; A and then B are tried only when the key is absent, blank after
        // trimming or not a string, and their values are trimmed too.
        const BundleInfo bundle(c.info, c.environment);
        EXPECT_EQ(bundle.configurationValue("K", {"A", "B"}), c.expected) << c.name;
    }
}

TEST(BundleInfo, SupabaseURLMustBeHttpsWithAHost) {
    // Surrounding whitespace is trimmed and the scheme matches regardless of case; a path after
    // the host is allowed, but a missing host or any other scheme is not.
    EXPECT_EQ(validatedSupabaseURL("  HTTPS://abc.supabase.co \n"), QUrl("HTTPS://abc.supabase.co"));
    EXPECT_TRUE(validatedSupabaseURL("https://abc.supabase.co/base"));
    for (const char* bad : {"http://abc.supabase.co", "https://", "https:///path", "abc.supabase.co", "", "ftp://abc"}) {
        EXPECT_FALSE(validatedSupabaseURL(bad)) << bad;
    }
}

TEST(BundleInfo, AuthProjectConfigurationNeedsBothValuesAndAValidURL) {
    struct Case {
        const char* name;
        QJsonObject info;
        QHash<QString, QString> environment;
        std::optional<AuthProjectConfiguration> expected;
    };
    const QUrl url("https://abc.supabase.co");
    // The URL comes from AlignettaSupabaseURL, else ALIGNETTA_SUPABASE_URL, else SUPABASE_URL; the
    // key from AlignettaSupabaseAnonKey, else ALIGNETTA_SUPABASE_ANON_KEY, else SUPABASE_ANON_KEY.
    // A missing half or an http URL gives nullopt.
    const std::vector<Case> cases = {
        {"keys", {{"AlignettaSupabaseURL", " https://abc.supabase.co "}, {"AlignettaSupabaseAnonKey", "k"}}, {},
         AuthProjectConfiguration{url, "k"}},
        {"environment, second key name",
         {{"AlignettaSupabaseURL", "  "}},
         {{"ALIGNETTA_SUPABASE_URL", "https://abc.supabase.co"}, {"SUPABASE_ANON_KEY", "anon"}},
         AuthProjectConfiguration{url, "anon"}},
        {"first key name wins",
         {},
         {{"ALIGNETTA_SUPABASE_URL", "https://abc.supabase.co"}, {"ALIGNETTA_SUPABASE_ANON_KEY", "first"},
          {"SUPABASE_ANON_KEY", "second"}},
         AuthProjectConfiguration{url, "first"}},
        {"second URL name", {}, {{"SUPABASE_URL", "https://abc.supabase.co"}, {"SUPABASE_ANON_KEY", "anon"}},
         AuthProjectConfiguration{url, "anon"}},
        {"first URL name wins",
         {},
         {{"ALIGNETTA_SUPABASE_URL", "https://abc.supabase.co"}, {"SUPABASE_URL", "https://other.supabase.co"},
          {"SUPABASE_ANON_KEY", "anon"}},
         AuthProjectConfiguration{url, "anon"}},
        {"no key", {{"AlignettaSupabaseURL", "https://abc.supabase.co"}}, {}, std::nullopt},
        {"no url", {{"AlignettaSupabaseAnonKey", "k"}}, {}, std::nullopt},
        {"http", {{"AlignettaSupabaseURL", "http://abc.supabase.co"}, {"AlignettaSupabaseAnonKey", "k"}}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(resolveAuthProjectConfiguration(BundleInfo(c.info, c.environment)), c.expected) << c.name;
    }
}

}  // namespace
