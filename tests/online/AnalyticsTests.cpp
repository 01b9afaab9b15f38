/*
 * Tests the analytics client in three parts: how its configuration is resolved from bundle keys
 * and the environment, how property values are filtered by type, and what capture requests it
 * posts. The fixture gives each test a temporary defaults file, a real HTTP client and a loopback
 * server that answers the capture path, and makeService points the service at that server. Sends
 * are asynchronous, so each test waits on the server's request count before reading bodies. Where
 * a test shows that a call sent nothing, it first waits for a later request and then checks that
 * the count is still one.
 */
#include "online/Analytics.h"

#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

#include <cmath>
#include <limits>

using namespace alignetta;
using alignetta::test::LoopbackHttpServer;
using alignetta::test::LoopbackResponse;
using alignetta::test::RecordedRequest;

namespace {

// The install and session IDs must be uppercase, hyphenated UUID text with no braces.
const QRegularExpression upperUuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");

TEST(PostHogAnalyticsConfiguration, ResolvesFromKeysThenEnvironment) {
    struct Case {
        const char* name;
        QJsonObject info;
        QHash<QString, QString> environment;
        std::optional<PostHogAnalyticsConfiguration> expected;
    };
    const QUrl defaultHost(PostHogAnalyticsConfiguration::defaultHost);
    const std::vector<Case> cases = {
        {"key with default host", {{"AlignettaPostHogProjectToken", " phc_1 "}}, {}, PostHogAnalyticsConfiguration{"phc_1", defaultHost}},
        {"placeholder key falls to environment",
         {{"AlignettaPostHogProjectToken", "$(POSTHOG_TOKEN)"}},
         {{"ALIGNETTA_POSTHOG_PROJECT_TOKEN", "env1"}, {"POSTHOG_PROJECT_TOKEN", "env2"}},
         PostHogAnalyticsConfiguration{"env1", defaultHost}},
        {"underscore key falls to second name",
         {{"AlignettaPostHogProjectToken", "__TOKEN__"}},
         {{"ALIGNETTA_POSTHOG_PROJECT_TOKEN", "   "}, {"POSTHOG_PROJECT_TOKEN", "env2"}},
         PostHogAnalyticsConfiguration{"env2", defaultHost}},
        {"host from environment, capitals and blanks",
         {{"AlignettaPostHogProjectToken", "t"}},
         {{"POSTHOG_API_HOST", "  HTTPS://eu.i.posthog.com  "}},
         PostHogAnalyticsConfiguration{"t", QUrl("HTTPS://eu.i.posthog.com")}},
        {"http host gives nothing", {{"AlignettaPostHogProjectToken", "t"}, {"AlignettaPostHogHost", "http://eu.i.posthog.com"}}, {},
         std::nullopt},
        {"http on a remote-looking loopback name gives nothing",
         {{"AlignettaPostHogProjectToken", "t"}, {"AlignettaPostHogHost", "http://127.0.0.1.example.com"}}, {}, std::nullopt},
        {"http on this machine is taken", {{"AlignettaPostHogProjectToken", "t"}, {"AlignettaPostHogHost", "http://127.0.0.1:8123"}}, {},
         PostHogAnalyticsConfiguration{"t", QUrl("http://127.0.0.1:8123")}},
        {"host without host part gives nothing", {{"AlignettaPostHogProjectToken", "t"}, {"AlignettaPostHogHost", "https://"}}, {},
         std::nullopt},
        {"no token", {{"AlignettaPostHogHost", "https://eu.i.posthog.com"}}, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // Compares the whole optional, so std::nullopt cases check that resolve gives no
        // configuration at all.
        EXPECT_EQ(PostHogAnalyticsConfiguration::resolve(BundleInfo(c.info, c.environment)), c.expected) << c.name;
    }
}

// Only text, bool, qint64, finite double or float, and UUIDs survive; a float 0.5 becomes the
// double 0.5. A plain 32-bit int is dropped, which is why counts are passed as qint64 elsewhere.
// UUIDs become uppercase text without braces.
TEST(PostHogAnalyticsService, SanitizesPropertyValuesByKind) {
    const QUuid uuid = QUuid::createUuid();
    struct Case {
        const char* name;
        QVariant value;
        std::optional<QJsonValue> expected;
    };
    const std::vector<Case> cases = {
        {"text", QVariant(QStringLiteral("x")), QJsonValue("x")},
        {"bool", QVariant(true), QJsonValue(true)},
        {"int64", QVariant(qint64(1) << 40), QJsonValue(qint64(1) << 40)},
        {"double", QVariant(2.5), QJsonValue(2.5)},
        {"nan", QVariant(std::nan("")), std::nullopt},
        {"infinity", QVariant(std::numeric_limits<double>::infinity()), std::nullopt},
        {"float widened", QVariant(0.5f), QJsonValue(0.5)},
        {"float infinity", QVariant(std::numeric_limits<float>::infinity()), std::nullopt},
        {"uuid upper", QVariant(uuid), QJsonValue(uuid.toString(QUuid::WithoutBraces).toUpper())},
        {"int32 dropped", QVariant(5), std::nullopt},
        {"date dropped", QVariant(QDateTime::currentDateTimeUtc()), std::nullopt},
        {"list dropped", QVariant(QVariantList{1}), std::nullopt},
        {"map dropped", QVariant(QVariantMap{{"a", 1}}), std::nullopt},
        {"null dropped", QVariant(), std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PostHogAnalyticsService::sanitizedValue(c.value), c.expected) << c.name;
}

class AnalyticsFixture : public ::testing::Test {
protected:
    // Every capture POST gets a 200 unless a test registers another answer for a path, as the
    // host-path test does.
    AnalyticsFixture() { server.respond("POST", "/i/v0/e/", LoopbackResponse::text(200, "{\"status\":1}")); }

    // An empty info object is replaced by the default bundle values. To test missing values, pass
    // a non-empty object that lacks them.
    PostHogAnalyticsService makeService(const QString& hostPath = {}, QJsonObject info = {}) {
        if (info.isEmpty()) {
            info = {{"CFBundleShortVersionString", "0.9.1"}, {"CFBundleVersion", "42"}, {"AlignettaReleaseChannel", "mac-direct-beta"}};
        }
        return PostHogAnalyticsService(PostHogAnalyticsConfiguration{"phc_token", server.url(hostPath)}, defaults, http,
                                       BundleInfo(info, {}));
    }

    QJsonObject body(const RecordedRequest& request) { return QJsonDocument::fromJson(request.body).object(); }

    // Members initialise in declaration order, so the folder exists before defaults opens a file
    // inside it.
    test::TemporaryDirectory folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    std::shared_ptr<HttpClient> http = std::make_shared<QtHttpClient>();
    LoopbackHttpServer server;
};

// The NaN "ratio" must be absent from the properties. The caller's "platform" value replaces the
// default "macos" seen in the last test.
TEST_F(AnalyticsFixture, PostsTheCaptureRequest) {
    auto service = makeService();
    service.track("session_started", {{"backend", QStringLiteral("Best")}, {"platform", QStringLiteral("linux")}, {"count", qint64(3)},
                                      {"ratio", std::nan("")}});
    ASSERT_TRUE(server.waitForRequests(1));
    const RecordedRequest request = server.requests().front();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/i/v0/e/");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    // The body must be compact JSON with no newlines.
    EXPECT_FALSE(request.body.contains('\n'));  // compact

    const QJsonObject payload = body(request);
    // QJsonObject keys come back sorted, so this asserts exactly these four top-level fields.
    EXPECT_EQ(payload.keys(), (QStringList{"api_key", "distinct_id", "event", "properties"}));
    EXPECT_EQ(payload["api_key"], "phc_token");
    EXPECT_EQ(payload["event"], "session_started");
    const QString installID = payload["distinct_id"].toString();
    EXPECT_TRUE(upperUuid.match(installID).hasMatch()) << installID.toStdString();
    // The first send stores the generated install ID in defaults under installIDKey.
    EXPECT_EQ(defaults.string(PostHogAnalyticsService::installIDKey), installID);

    const QJsonObject properties = payload["properties"].toObject();
    EXPECT_EQ(properties, (QJsonObject{{"$lib", "alignetta-macos"},
                                       {"app_version", "0.9.1"},
                                       {"app_build", "42"},
                                       {"release_channel", "mac-direct-beta"},
                                       {"app_session_id", service.appSessionID()},
                                       {"platform", "linux"},
                                       {"backend", "Best"},
                                       {"count", 3}}));
    EXPECT_TRUE(upperUuid.match(service.appSessionID()).hasMatch());

    // A second event reuses the stored install ID rather than making a new one.
    service.track("second");
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(body(server.requests()[1])["distinct_id"], installID);
}

// A name of only whitespace sends nothing. Any other name is sent untrimmed, so " padded " keeps
// its spaces.
TEST_F(AnalyticsFixture, EventNameOfBlanksSendsNothingAndOthersAreSentAsPassed) {
    auto service = makeService();
    service.track(" \n\t ");
    service.track(" padded ");
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(body(server.requests().front())["event"], " padded ");
}

// The opt-out flag is read from defaults at each track call, so flipping it after construction
// takes effect. While opted out, no install ID is created.
TEST_F(AnalyticsFixture, OptedOutSendsNothingAndStoresNoInstallID) {
    auto service = makeService();
    defaults.setBool(PostHogAnalyticsService::optedOutKey, true);
    service.track("app_launched");
    EXPECT_FALSE(defaults.contains(PostHogAnalyticsService::installIDKey));

    defaults.setBool(PostHogAnalyticsService::optedOutKey, false);
    service.track("after_opt_in");
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_EQ(server.requestCount(), 1);
    EXPECT_EQ(body(server.requests().front())["event"], "after_opt_in");
}

// A stored empty string counts as absent and is replaced by a fresh UUID, which later calls return
// unchanged. Any non-blank stored value is returned verbatim, spaces included.
TEST_F(AnalyticsFixture, InstallIDIsKeptAndABlankOneReplaced) {
    auto service = makeService();
    defaults.setString(PostHogAnalyticsService::installIDKey, "");
    const QString created = service.installID();
    EXPECT_TRUE(upperUuid.match(created).hasMatch());
    EXPECT_EQ(service.installID(), created);
    defaults.setString(PostHogAnalyticsService::installIDKey, " kept as is ");
    EXPECT_EQ(service.installID(), " kept as is ");
}

TEST_F(AnalyticsFixture, HostPathIsKeptAndMissingBundleValuesAreUnknown) {
    // Overrides the default route so this capture path answers 500. The test then checks that
    // track still sends normally.
    server.respond("POST", "/ingest/i/v0/e/", LoopbackResponse::text(500, "down"));
    auto service = makeService("/ingest", QJsonObject{{"Other", 1}});
    // The configured host path "/ingest" is kept as a prefix of the capture path.
    EXPECT_EQ(service.captureURL().path(), "/ingest/i/v0/e/");
    service.track("x");  // a 500 is only logged
    ASSERT_TRUE(server.waitForRequests(1));
    const QJsonObject properties = body(server.requests().front())["properties"].toObject();
    // Bundle keys absent from info are reported as the string "unknown".
    EXPECT_EQ(properties["app_version"], "unknown");
    EXPECT_EQ(properties["app_build"], "unknown");
    EXPECT_EQ(properties["release_channel"], "unknown");
    EXPECT_EQ(properties["platform"], "macos");
}

}  // namespace
