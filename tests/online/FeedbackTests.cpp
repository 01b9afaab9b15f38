/*
 * Drives the feature request collection service against a loopback HTTP server and an in-memory
 * completion store. Each test checks the request a submission or refresh sends and the local state
 * it leaves behind. A fixture builds each service from a shared HTTP client, a fixed device
 * identifier, bundle version info and a manual clock, with or without a backend configuration.
 * Results arrive through callbacks, so helpers pump the Qt event loop until the callback fires.
 * Free-standing tests cover strict decoding of backend rows, query encoding and the backend
 * timestamp format.
 */
#include "online/FeatureRequestCollectionService.h"

#include "model/DecodingError.h"
#include "online/BackendTimestamp.h"
#include "online/StoredFeatureRequestCompletions.h"
#include "platform/UserDefaults.h"
#include "storage/StorageService.h"
#include "platform/Scheduler.h"
#include "support/LogCapture.h"
#include "support/LoopbackHttpServer.h"
#include "support/TemporaryDirectory.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <map>
#include <mutex>
#include <stdexcept>

using namespace alignetta;
using alignetta::authflow::AuthSessionSnapshot;
using alignetta::authflow::AuthState;
using alignetta::authflow::AuthUser;
using alignetta::test::LoopbackHttpServer;
using alignetta::test::LoopbackResponse;
using alignetta::test::RecordedRequest;

namespace {

// In-memory completions, unique per (collection key, submitter key) like the
// store's table.
class FakeCompletionStore final : public FeatureRequestCompletionStore {
public:
    // Every call is counted in reads, including failing ones. With failReads set, the lookup
    // throws before searching, so tests can check that store errors are treated like a missing
    // record.
    std::optional<FeatureRequestCollectionCompletion> featureRequestCollectionCompletion(const QString& key,
                                                                                         const QString& submitter) override {
        ++reads;
        if (failReads) throw std::runtime_error("database is locked");
        for (const auto& record : records) {
            if (record.collectionKey == key && record.submitterKey == submitter) return record;
        }
        return std::nullopt;
    }
    // A record with the same id is replaced in place. A different id with the same collection and
    // submitter key throws like the database's unique constraint, and the failed-local-save test
    // relies on this. Anything else is appended.
    void saveFeatureRequestCollectionCompletion(const FeatureRequestCollectionCompletion& completion) override {
        if (failWrites) throw std::runtime_error("disk I/O error");
        for (auto& record : records) {
            if (record.id == completion.id) {
                record = completion;
                return;
            }
            if (record.collectionKey == completion.collectionKey && record.submitterKey == completion.submitterKey) {
                throw std::runtime_error("UNIQUE constraint failed: feature_request_collection_completions");
            }
        }
        records.push_back(completion);
    }

    std::vector<FeatureRequestCollectionCompletion> records;
    int reads = 0;
    bool failReads = false;
    bool failWrites = false;
};

// The same user id appears lower-case in submitter keys and stored records, but upper-case in the
// user_id field of request bodies.
const QUuid userId("{0f8fad5b-d9cb-469f-a165-70867728950e}");
const QString deviceId = "dev-1234";

// A signed-in state carrying only an access token. Passing std::nullopt leaves the user without an
// email, so user_email is omitted from bodies.
AuthState signedIn(std::optional<QString> email = QStringLiteral("ada@example.org")) {
    return AuthState::authenticated(AuthUser(userId, email), AuthSessionSnapshot("access-token", std::nullopt, std::nullopt));
}

// One active campaign row as the backend returns it. The refresh test shows that the unrecognised
// extra field does not stop it from decoding.
const QByteArray campaignRow = R"([{"collection_key":"2026-q1","title":"What next?","prompt_text":"Pick ideas",
    "helper_text":null,"options_json":[{"id":"dark-mode","title":"Dark mode"},{"id":"widgets","title":"Widgets"}],"extra":1}])";

class FeedbackFixture : public ::testing::Test {
protected:
    // Uses the fixture's fake store; the other overload lets a test supply a persistent store.
    std::unique_ptr<FeatureRequestCollectionService> makeService(bool configured = true) {
        return makeService(store, configured);
    }
    // With configured false, the service gets no backend configuration, which the
    // refused-submission and unconfigured-refresh cases depend on. Otherwise the base URL is the
    // loopback server's /base/ path, so every request lands under /base/rest/v1.
    std::unique_ptr<FeatureRequestCollectionService> makeService(std::shared_ptr<FeatureRequestCompletionStore> completions,
                                                                 bool configured = true) {
        FeatureRequestCollectionService::Dependencies d;
        d.requestExecutor = http;
        d.deviceID = [] { return deviceId; };
        d.bundle = &bundle;
        d.clock = clock;
        std::optional<AuthProjectConfiguration> configuration;
        if (configured) configuration = AuthProjectConfiguration{server.url("/base/"), "public-key"};
        return std::make_unique<FeatureRequestCollectionService>(std::move(completions), configuration, d);
    }

    // Runs one submission and returns its outcome.
    std::optional<FeedbackError> submit(const std::function<void(FeatureRequestCollectionService::SubmitDone)>& start) {
        bool finished = false;
        std::optional<FeedbackError> outcome;
        start([&](std::optional<FeedbackError> error) {
            outcome = std::move(error);
            finished = true;
        });
        EXPECT_TRUE(test::processEventsUntil([&] { return finished; }));
        return outcome;
    }

    // The same pattern for operations whose callback carries no result.
    void run(const std::function<void(FeatureRequestCollectionService::Done)>& start) {
        bool finished = false;
        start([&] { finished = true; });
        EXPECT_TRUE(test::processEventsUntil([&] { return finished; }));
    }

    // Request bodies are JSON arrays holding exactly one row; this returns that row and flags any
    // other shape.
    static QJsonObject onlyObject(const RecordedRequest& request) {
        const QJsonDocument document = QJsonDocument::fromJson(request.body);
        EXPECT_TRUE(document.isArray());
        EXPECT_EQ(document.array().size(), 1);
        return document.array().at(0).toObject();
    }

    LoopbackHttpServer server;
    // A real Qt HTTP client, so requests actually travel to the loopback server.
    std::shared_ptr<HttpClient> http = std::make_shared<QtHttpClient>();
    std::shared_ptr<FakeCompletionStore> store = std::make_shared<FakeCompletionStore>();
    // A manual clock fixed at a time with nonzero milliseconds, so submitted_at and stored
    // timestamps can be compared exactly.
    std::shared_ptr<ManualScheduler> clock =
        std::make_shared<ManualScheduler>(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89), Qt::UTC));
    // These two bundle keys become app_version and build_number in every body.
    BundleInfo bundle{QJsonObject{{"CFBundleShortVersionString", "0.1.0"}, {"CFBundleVersion", "12"}}, {}};
};

// A signed-in answer is sent as an upsert on collection and submitter key, so the same user
// answering again merges into one row. It authenticates with the user's access token and still
// sends the public key as apikey.
TEST_F(FeedbackFixture, SignedInAnswerIsAnUpsertWithTheUserAndMerge) {
    server.respond("POST", "/base/rest/v1/alignetta_feature_request_collections", LoopbackResponse::text(201, ""));
    auto service = makeService();
    const auto error = submit([&](auto done) {
        // Checked inside start, while the request is still pending.
        service->submitCollection("2026-q1", "  more charts \n", {"widgets", "dark-mode", "Zebra"}, signedIn(), done);
        EXPECT_TRUE(service->isSubmittingCollection("2026-q1"));
    });
    ASSERT_FALSE(error) << error->localizedDescription().toStdString();

    const RecordedRequest request = server.requests().front();
    EXPECT_EQ(request.query, "on_conflict=collection_key,submitter_key");
    EXPECT_EQ(request.header("Prefer"), "resolution=merge-duplicates,return=minimal");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("apikey"), "public-key");
    EXPECT_EQ(request.header("Authorization"), "Bearer access-token");
    // The feedback text is trimmed and the features are sorted. QString ordering compares UTF-16
    // code units, so "Zebra" ('Z' is 0x5A) comes before "dark-mode" ('d' is 0x64).
    EXPECT_EQ(onlyObject(request), (QJsonObject{
                                       {"collection_key", "2026-q1"},
                                       {"submitter_key", "user:0f8fad5b-d9cb-469f-a165-70867728950e"},
                                       {"user_id", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
                                       {"user_email", "ada@example.org"},
                                       {"device_id", deviceId},
                                       {"device_type", "Mac"},
                                       {"platform", "macOS"},
                                       {"feedback_text", "more charts"},
                                       {"requested_features", QJsonArray{"Zebra", "dark-mode", "widgets"}},
                                       {"is_authenticated", true},
                                       {"submitted_at", "2026-03-04T05:06:07.089Z"},
                                       {"app_version", "0.1.0"},
                                       {"build_number", "12"},
                                   }));

    // After success, the key moves from submitting to completed and exactly one completion record
    // is saved under the user's submitter key.
    EXPECT_TRUE(service->isCollectionCompleted("2026-q1"));
    EXPECT_FALSE(service->isSubmittingCollection("2026-q1"));
    ASSERT_EQ(store->records.size(), 1u);
    EXPECT_EQ(store->records[0].submitterKey, "user:0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(store->records[0].userID, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(store->records[0].deviceType, "Mac");
}

// A signed-out answer is a plain insert with no on_conflict query, and the bearer token is the
// public key. Text of one space trims to nothing, so the chosen features alone make the submission
// valid.
TEST_F(FeedbackFixture, SignedOutAnswerIsAPlainInsertWithThePublicKey) {
    server.respond("POST", "/base/rest/v1/alignetta_feature_request_collections", LoopbackResponse::text(201, ""));
    auto service = makeService();
    ASSERT_FALSE(submit([&](auto done) { service->submitCollection("k", " ", {"b", "a"}, AuthState::signedOut(), done); }));
    const RecordedRequest request = server.requests().front();
    EXPECT_EQ(request.query, "");
    EXPECT_EQ(request.header("Prefer"), "return=minimal");
    EXPECT_EQ(request.header("Authorization"), "Bearer public-key");
    const QJsonObject object = onlyObject(request);
    // Without a user, the submitter key is built from the device identifier.
    EXPECT_EQ(object["submitter_key"], "anon:" + deviceId);
    EXPECT_EQ(object["is_authenticated"], false);
    EXPECT_EQ(object["requested_features"], (QJsonArray{"a", "b"}));
    // The user fields and the empty feedback text are left out rather than sent as null.
    for (const char* absent : {"user_id", "user_email", "feedback_text"}) EXPECT_FALSE(object.contains(absent)) << absent;

    // Text with no features still sends requested_features, as an empty array.
    ASSERT_FALSE(submit([&](auto done) { service->submitCollection("k2", "just text", {}, AuthState::signedOut(), done); }));
    EXPECT_EQ(onlyObject(server.requests().back())["requested_features"], QJsonArray());
}

// Blank text with no features is refused before the configuration is checked. An unconfigured
// service therefore reports emptySubmission for blank input and configurationMissing only for real
// input. No case sends a request or changes submitting or completed keys.
TEST_F(FeedbackFixture, RefusedSubmissionsChangeNothing) {
    auto unconfigured = makeService(false);
    auto configured = makeService();
    struct Case {
        const char* name;
        FeatureRequestCollectionService* service;
        QString text;
        std::set<QString> features;
        FeatureRequestCollectionError expected;
    };
    const std::vector<Case> cases = {
        {"blank", configured.get(), " \n\t", {}, FeatureRequestCollectionError::emptySubmission()},
        {"blank before configuration", unconfigured.get(), "", {}, FeatureRequestCollectionError::emptySubmission()},
        {"no configuration", unconfigured.get(), "text", {}, FeatureRequestCollectionError::configurationMissing()},
    };
    for (const Case& c : cases) {
        const auto error = submit([&](auto done) { c.service->submitCollection("k", c.text, c.features, signedIn(), done); });
        ASSERT_TRUE(error && error->collectionError()) << c.name;
        EXPECT_EQ(*error->collectionError(), c.expected) << c.name;
        EXPECT_TRUE(c.service->submittingCollectionKeys().empty()) << c.name;
        EXPECT_TRUE(c.service->completedCollectionKeys().empty()) << c.name;
        // Evergreen feedback takes text only; every case has empty features, so the same error is
        // expected.
        const auto evergreen = submit([&](auto done) { c.service->submitEvergreenFeedback(c.text, signedIn(), done); });
        EXPECT_EQ(*evergreen->collectionError(), c.expected) << c.name;
    }
    EXPECT_EQ(FeatureRequestCollectionError::emptySubmission().errorDescription(),
              "Add feedback or choose at least one idea before submitting.");
    EXPECT_EQ(FeatureRequestCollectionError::configurationMissing().errorDescription(), "Feedback is not configured yet on this build.");
    EXPECT_EQ(server.requestCount(), 0);
}

// Signed-in upserts carry the on_conflict query and get 409 here, while signed-out inserts use the
// plain path and get 201.
TEST_F(FeedbackFixture, FailedSendOrFailedLocalSaveLeavesTheCampaignUnanswered) {
    server.respond("POST", "/base/rest/v1/alignetta_feature_request_collections?on_conflict=collection_key,submitter_key",
                   LoopbackResponse::text(409, "conflict"));
    server.respond("POST", "/base/rest/v1/alignetta_feature_request_collections", LoopbackResponse::text(201, ""));
    auto service = makeService();

    // A rejected send reports its status code and leaves the key neither submitting nor completed.
    auto error = submit([&](auto done) { service->submitCollection("k", "x", {}, signedIn(), done); });
    ASSERT_TRUE(error && error->collectionError());
    EXPECT_EQ(error->collectionError()->statusCode(), 409);
    EXPECT_EQ(error->localizedDescription(), "Feedback submission failed with status 409.");
    EXPECT_FALSE(service->isSubmittingCollection("k"));
    EXPECT_FALSE(service->isCollectionCompleted("k"));

    // A record for this sender already stored: the new record's save fails.
    ASSERT_FALSE(submit([&](auto done) { service->submitCollection("k", "x", {}, AuthState::signedOut(), done); }));
    // The signed-out answer succeeded and saved an anon record for this device.
    EXPECT_TRUE(service->isCollectionCompleted("k"));
    // A second service shares the fake store but has its own in-memory state. Its backend send
    // succeeds, but saving a new record id for the same collection and anon submitter hits the
    // unique rule. The result is a storage error, and the key is not marked completed.
    auto second = makeService();
    error = submit([&](auto done) { second->submitCollection("k", "again", {}, AuthState::signedOut(), done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind(), FeedbackError::Kind::storage);
    EXPECT_FALSE(second->isSubmittingCollection("k"));
    EXPECT_FALSE(second->isCollectionCompleted("k"));
}

// Evergreen feedback is one plain insert into the messages table, even when signed in: no
// on_conflict query and no merge preference. With the email omitted, user_email is absent from the
// body.
TEST_F(FeedbackFixture, EvergreenFeedbackIsOneInsert) {
    server.respond("POST", "/base/rest/v1/alignetta_feedback_messages", LoopbackResponse::text(201, ""));
    auto service = makeService();
    ASSERT_FALSE(submit([&](auto done) {
        service->submitEvergreenFeedback("\n Love it ", signedIn(std::nullopt), done);
        EXPECT_TRUE(service->isSubmittingEvergreenFeedback());
    }));
    EXPECT_FALSE(service->isSubmittingEvergreenFeedback());
    const RecordedRequest request = server.requests().front();
    EXPECT_EQ(request.query, "");
    EXPECT_EQ(request.header("Prefer"), "return=minimal");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(onlyObject(request), (QJsonObject{
                                       {"submitter_key", "user:0f8fad5b-d9cb-469f-a165-70867728950e"},
                                       {"user_id", "0F8FAD5B-D9CB-469F-A165-70867728950E"},
                                       {"device_id", deviceId},
                                       {"device_type", "Mac"},
                                       {"platform", "macOS"},
                                       {"message_text", "Love it"},
                                       {"is_authenticated", true},
                                       {"submitted_at", "2026-03-04T05:06:07.089Z"},
                                       {"app_version", "0.1.0"},
                                       {"build_number", "12"},
                                   }));
    // Evergreen feedback never writes a completion record.
    EXPECT_TRUE(store->records.empty());

    // A later 503 is reported with its status code and clears the submitting flag.
    server.respond("POST", "/base/rest/v1/alignetta_feedback_messages", LoopbackResponse::text(503, ""));
    const auto error = submit([&](auto done) { service->submitEvergreenFeedback("again", AuthState::signedOut(), done); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->collectionError()->statusCode(), 503);
    EXPECT_FALSE(service->isSubmittingEvergreenFeedback());
}

// A refresh asks for the newest active campaign for this platform: the listed columns, newest
// updated_at first, limit 1. Signed out, it authenticates with the public key.
TEST_F(FeedbackFixture, CampaignRefreshReadsTheActiveCampaign) {
    const QString path = "/base/rest/v1/alignetta_feedback_campaigns";
    server.respond("GET", path, LoopbackResponse::json(200, campaignRow));
    auto service = makeService();
    run([&](auto done) { service->refreshActiveCampaign(AuthState::signedOut(), done); });

    const RecordedRequest request = server.requests().front();
    EXPECT_EQ(request.query,
              "select=collection_key,title,prompt_text,helper_text,options_json&is_active=eq.true&platform=eq.macOS"
              "&order=updated_at.desc&limit=1");
    EXPECT_EQ(request.header("Accept"), "application/json");
    EXPECT_EQ(request.header("Authorization"), "Bearer public-key");
    ASSERT_TRUE(service->activeCampaign());
    EXPECT_EQ(service->activeCampaign()->collectionKey, "2026-q1");
    // A JSON null helper_text decodes as no helper text.
    EXPECT_EQ(service->activeCampaign()->helperText, std::nullopt);
    ASSERT_EQ(service->activeCampaign()->options.size(), 2u);
    EXPECT_EQ(service->activeCampaign()->options[1], (FeatureRequestCampaignOption{"widgets", "Widgets"}));

    {
        // A server error logs exactly one critical line and keeps the campaign loaded earlier.
        test::LogCapture log("FeatureRequestCollection");
        server.respond("GET", path, LoopbackResponse::text(500, "boom"));
        run([&](auto done) { service->refreshActiveCampaign(AuthState::signedOut(), done); });
        EXPECT_TRUE(service->activeCampaign());  // kept
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].first, QtCriticalMsg);
        EXPECT_EQ(log.lines()[0].second, "Feature request campaign refresh failed: Feedback submission failed with status 500.");
    }
    {
        // A 404 clears the campaign and logs nothing above debug level.
        test::LogCapture log("FeatureRequestCollection");
        server.respond("GET", path, LoopbackResponse::text(404, ""));
        run([&](auto done) { service->refreshActiveCampaign(AuthState::signedOut(), done); });
        EXPECT_FALSE(service->activeCampaign());
        for (const auto& [type, line] : log.lines()) EXPECT_EQ(type, QtDebugMsg) << line.toStdString();
    }
    server.respond("GET", path, LoopbackResponse::json(200, campaignRow));
    run([&](auto done) { service->refreshActiveCampaign(AuthState::signedOut(), done); });
    // An empty array also means no active campaign and clears the loaded one.
    server.respond("GET", path, LoopbackResponse::json(200, "[]"));
    run([&](auto done) { service->refreshActiveCampaign(AuthState::signedOut(), done); });
    EXPECT_FALSE(service->activeCampaign());

    // Without a configuration, a refresh sends nothing even when signed in, and leaves no
    // campaign.
    auto unconfigured = makeService(false);
    const int before = server.requestCount();
    run([&](auto done) { unconfigured->refreshActiveCampaign(signedIn(), done); });
    EXPECT_FALSE(unconfigured->activeCampaign());
    EXPECT_EQ(server.requestCount(), before);
}

// Decoding is strict. Options must be a real JSON array, not text, and each option needs a title.
// Missing required columns or a non-array body throw DecodingError. helper_text may be absent or
// null.
TEST(FeedbackWire, CampaignRowsDecodeStrictly) {
    struct Case {
        const char* name;
        QByteArray body;
        bool decodes;
    };
    const std::vector<Case> cases = {
        {"helper missing, no options", R"([{"collection_key":"k","title":"t","prompt_text":"p","options_json":[]}])", true},
        {"helper text", R"([{"collection_key":"k","title":"t","prompt_text":"p","helper_text":"h","options_json":[]}])", true},
        {"options as text", R"([{"collection_key":"k","title":"t","prompt_text":"p","options_json":"[]"}])", false},
        {"option without title", R"([{"collection_key":"k","title":"t","prompt_text":"p","options_json":[{"id":"a"}]}])", false},
        {"missing title", R"([{"collection_key":"k","prompt_text":"p","options_json":[]}])", false},
        {"not an array", R"({"collection_key":"k"})", false},
    };
    for (const Case& c : cases) {
        if (c.decodes) {
            EXPECT_NO_THROW(feedbackwire::decodeActiveCampaign(c.body)) << c.name;
        } else {
            EXPECT_THROW(feedbackwire::decodeActiveCampaign(c.body), DecodingError) << c.name;
        }
    }
    // Presence is true for one row whose id is a bare UUID and false for an empty array. A braced
    // UUID or any non-UUID id throws.
    EXPECT_TRUE(feedbackwire::decodePresence(R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e"}])"));
    EXPECT_FALSE(feedbackwire::decodePresence("[]"));
    EXPECT_THROW(feedbackwire::decodePresence(R"([{"id":"not-a-uuid"}])"), DecodingError);
    EXPECT_THROW(feedbackwire::decodePresence(R"([{"id":"{0f8fad5b-d9cb-469f-a165-70867728950e}"}])"), DecodingError);
}

// Filter values are percent-encoded so reserved characters stay inside them. For example, &, =, +
// and # become %26, %3D, %2B and %23, a space becomes %20, and the colon after anon is left as is.
TEST(FeedbackWire, QueryValuesCannotSplitTheQuery) {
    FeatureRequestSubmitterContext context;
    context.submitterKey = "anon:a&b=c+d#e";
    const auto request =
        feedbackwire::presenceRequest(AuthProjectConfiguration{QUrl("https://x.supabase.co"), "k"}, "spring 2026", context);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->url.path(), "/rest/v1/alignetta_feature_request_collections");
    EXPECT_EQ(request->url.query(QUrl::FullyEncoded),
              "select=id&collection_key=eq.spring%202026&submitter_key=eq.anon:a%26b%3Dc%2Bd%23e&limit=1");
}

// A completion refresh checks local records before asking the backend, and only asks when there is
// a signed-in user and no local record.
TEST_F(FeedbackFixture, CompletionRefreshPrefersLocalRecords) {
    const QString path = "/base/rest/v1/alignetta_feature_request_collections";
    server.respond("GET", path, LoopbackResponse::json(200, R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e"}])"));
    auto service = makeService();

    // Signed out, nothing local: removed without asking the backend.
    run([&](auto done) { service->refreshCompletion("k", AuthState::signedOut(), done); });
    // With no user there is nothing to look up remotely, so the key is simply not completed.
    EXPECT_FALSE(service->isCollectionCompleted("k"));
    EXPECT_EQ(server.requestCount(), 0);

    // Signed in with this device's anonymous answer: completed without a request.
    FeatureRequestCollectionCompletion anonymous;
    anonymous.id = QUuid::createUuid();
    anonymous.collectionKey = "k";
    anonymous.submitterKey = "anon:" + deviceId;
    anonymous.deviceID = deviceId;
    anonymous.deviceType = "Mac";
    anonymous.submittedAt = QDateTime::currentDateTimeUtc();
    store->records.push_back(anonymous);
    // This device's anonymous answer also satisfies the signed-in user, so no request is sent.
    run([&](auto done) { service->refreshCompletion("k", signedIn(), done); });
    EXPECT_TRUE(service->isCollectionCompleted("k"));
    EXPECT_EQ(server.requestCount(), 0);

    // Signed in, nothing local, the backend has a row: stored under the user.
    run([&](auto done) { service->refreshCompletion("other", signedIn(), done); });
    // The backend found a row, so a record is saved under the user's submitter key, stamped with
    // the manual clock's time.
    EXPECT_TRUE(service->isCollectionCompleted("other"));
    ASSERT_EQ(server.requestCount(), 1);
    EXPECT_EQ(server.requests()[0].queryValue("submitter_key"), "eq.user:0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(server.requests()[0].queryValue("collection_key"), "eq.other");
    EXPECT_EQ(store->records.back().submitterKey, "user:0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(store->records.back().submittedAt, clock->now());

    // Backend without a row removes; a failing backend leaves the key alone.
    server.respond("GET", path, LoopbackResponse::json(200, "[]"));
    run([&](auto done) { service->refreshCompletion("third", signedIn(), done); });
    // An empty array from the backend leaves the key uncompleted.
    EXPECT_FALSE(service->isCollectionCompleted("third"));
    store->failReads = true;  // store errors count as no record
    server.respond("GET", path, LoopbackResponse::text(500, ""));
    run([&](auto done) { service->refreshCompletion("other", signedIn(), done); });
    // Neither the failing store nor the 500 response gives an answer, so the completion from the
    // earlier refresh is kept.
    EXPECT_TRUE(service->isCollectionCompleted("other"));
}

// Records written through StoredFeatureRequestCompletions survive a new StorageService opened on
// the same database file. The one counted request is the earlier POST, so the refresh sent no GET.
TEST_F(FeedbackFixture, AnAnswerIsRememberedInTheLocalStoreAcrossRestarts) {
    test::TemporaryDirectory folder;
    UserDefaults defaults(folder.filePath("defaults.conf"));
    const QString database = folder.filePath("posture.db");
    server.respond("POST", "/base/rest/v1/alignetta_feature_request_collections", LoopbackResponse::text(201, ""));
    {
        auto storage = std::make_shared<StorageService>(database, defaults);
        auto service = makeService(std::make_shared<StoredFeatureRequestCompletions>(storage));
        ASSERT_FALSE(submit([&](auto done) { service->submitCollection("2026-q1", "more", {"widgets"}, signedIn(), done); }));
    }
    auto storage = std::make_shared<StorageService>(database, defaults);
    auto service = makeService(std::make_shared<StoredFeatureRequestCompletions>(storage));
    run([&](auto done) { service->refreshCompletion("2026-q1", signedIn(), done); });
    EXPECT_TRUE(service->isCollectionCompleted("2026-q1"));
    EXPECT_EQ(server.requestCount(), 1) << "the stored answer is found without asking the backend";
}

// Formatting always writes UTC with three-digit milliseconds and a Z, whatever the input's offset.
// Parsing accepts offsets and converts them: 14:30 at +01:30 equals 13:00 UTC. Strings without
// milliseconds and days past the end of the month are rejected.
TEST(BackendTimestamp, WritesUtcMillisecondsAndReadsOffsets) {
    const QDateTime date(QDate(2025, 1, 31), QTime(13, 0, 0, 5), Qt::UTC);
    EXPECT_EQ(backendTimestampFormatter::string(date), "2025-01-31T13:00:00.005Z");
    EXPECT_EQ(backendTimestampFormatter::string(date.toOffsetFromUtc(3600)), "2025-01-31T13:00:00.005Z");
    EXPECT_EQ(backendTimestampFormatter::date("2025-01-31T13:00:00.005Z"), date);
    EXPECT_EQ(backendTimestampFormatter::date("2025-01-31T14:30:00.005+01:30"), date);
    EXPECT_FALSE(backendTimestampFormatter::date("2025-01-31T13:00:00Z"));
    EXPECT_FALSE(backendTimestampFormatter::date("2025-02-30T13:00:00.000Z"));
}

}  // namespace
