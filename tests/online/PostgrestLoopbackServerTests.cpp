/*
 * Checks that PostgrestLoopbackServer refuses and accepts requests the way the sync code's backend
 * does: status codes for upserts, all-or-nothing merge batches, and reads that apply select,
 * filters and per-user ownership. The fixture registers the deletions table and two users. Its
 * send helper builds authenticated requests in the same shape as the wire code and adds
 * Content-Type and Prefer only to POSTs. The tests then read server.rows to see which writes were
 * stored.
 */
#include "platform/HttpClient.h"
#include "support/PostgrestLoopbackServer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace alignetta;
using test::PostgrestLoopbackServer;

namespace {

// The stand-in backend must refuse what the real one refuses, or the sync
// tests that run against it would prove nothing.
class PostgrestLoopbackServerTest : public ::testing::Test {
protected:
    // Only alice's id is kept. Bob gets a fresh id, so his token shows whether one user can reach
    // another's rows.
    void SetUp() override {
        server.addTable(PostgrestLoopbackServer::hourlySummaryDeletionsTable());
        server.addUser("alice-token", alice);
        server.addUser("bob-token", QUuid::createUuid());
    }

    // The defaults describe a valid upsert by alice with the project key, so each case states only
    // what it changes. A missing response is recorded as a failure and returned as an empty
    // HttpResponse, so a loop of cases keeps running.
    HttpResponse send(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body = {},
                      const QString& token = "alice-token", const QByteArray& prefer = "resolution=merge-duplicates,return=minimal",
                      const QString& key = "test-anon-key") {
        HttpRequest request;
        request.method = method;
        request.url = server.http().url(pathAndQuery);
        request.setHeader("apikey", key.toUtf8());
        request.setHeader("Authorization", "Bearer " + token.toUtf8());
        if (method == "POST") {
            request.setHeader("Content-Type", "application/json");
            if (!prefer.isEmpty()) request.setHeader("Prefer", prefer);
        }
        request.body = body;
        HttpResult result = client.sendAndWait(request);
        EXPECT_TRUE(result.hasResponse());
        return result.hasResponse() ? result.response() : HttpResponse{};
    }

    // One deletion row for the given user, hour and stamp, as a compact one-element array. The
    // device is fixed to d1, so rows for the same user and hour share an upsert key.
    static QByteArray row(const QString& userID, const char* hour = "2025-01-31T12:00:00.000Z", const char* stamp = "2025-02-01T08:00:00.000Z") {
        const QJsonObject object{{"user_id", userID},       {"device_id", "d1"},       {"hour_bucket", hour},
                                 {"bucket_time_zone_id", "UTC"}, {"deleted_at", stamp}, {"source_updated_at", stamp}};
        return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
    }

    const QUuid alice{"{0a1b2c3d-4e5f-4061-8273-94a5b6c7d8e9}"};
    const QString aliceUpper = "0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9";
    const QString table = "/rest/v1/alignetta_hourly_summary_deletions";
    // The three conflict columns form the table's unique key; the 400 case below names only two of
    // them.
    const QString upsert = table + "?on_conflict=user_id,device_id,hour_bucket";
    PostgrestLoopbackServer server;
    QtHttpClient client;
};

// All cases run in order against one server, so "same key merges" and both 409 cases depend on the
// row stored by "insert". Only that row remains after all twelve writes.
TEST_F(PostgrestLoopbackServerTest, StatusCodesOfWrites) {
    struct Case {
        const char* name;
        QString pathAndQuery;
        QByteArray body;
        QString token;
        QByteArray prefer;
        int status;
    };
    const QByteArray noSourceStamp = R"([{"user_id":"0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9","device_id":"d1",
        "hour_bucket":"2025-01-31T13:00:00Z","bucket_time_zone_id":"UTC","deleted_at":"2025-01-31T13:00:00Z"}])";
    const QByteArray unknownColumn = R"([{"user_id":"0A1B2C3D-4E5F-4061-8273-94A5B6C7D8E9","device_id":"d1",
        "hour_bucket":"2025-01-31T13:00:00Z","bucket_time_zone_id":"UTC","deleted_at":"2025-01-31T13:00:00Z",
        "source_updated_at":"2025-01-31T13:00:00Z","colour":"red"}])";
    // The lower-case user id in the second case still hits the same key, so the server compares
    // ids as UUIDs, not as text. "anonymous" sends the project key as the bearer token and gets
    // 401.
    const std::vector<Case> cases = {
        {"insert", upsert, row(aliceUpper), "alice-token", "resolution=merge-duplicates,return=minimal", 201},
        {"same key merges", upsert, row(aliceUpper.toLower()), "alice-token", "resolution=merge-duplicates,return=minimal", 201},
        {"same key without on_conflict", table, row(aliceUpper), "alice-token", "resolution=merge-duplicates,return=minimal", 409},
        {"same key without resolution", upsert, row(aliceUpper), "alice-token", "return=minimal", 409},
        {"on_conflict names no unique key", table + "?on_conflict=user_id,device_id", row(aliceUpper, "2025-01-31T14:00:00Z"),
         "alice-token", "resolution=merge-duplicates", 400},
        {"another user's row", upsert, row(aliceUpper, "2025-01-31T15:00:00Z"), "bob-token", "resolution=merge-duplicates", 403},
        {"anonymous", upsert, row(aliceUpper, "2025-01-31T15:00:00Z"), "test-anon-key", "resolution=merge-duplicates", 401},
        {"expired token", upsert, row(aliceUpper, "2025-01-31T15:00:00Z"), "old-token", "resolution=merge-duplicates", 401},
        {"missing required column", upsert, noSourceStamp, "alice-token", "resolution=merge-duplicates", 400},
        {"unknown column", upsert, unknownColumn, "alice-token", "resolution=merge-duplicates", 400},
        {"bad timestamp", upsert, row(aliceUpper, "yesterday"), "alice-token", "resolution=merge-duplicates", 400},
        {"not JSON", upsert, "{", "alice-token", "resolution=merge-duplicates", 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(send("POST", c.pathAndQuery, c.body, c.token, c.prefer).status, c.status) << c.name;
    }
    // One row: the insert, merged into once.
    EXPECT_EQ(server.rows("alignetta_hourly_summary_deletions").size(), 1);
    // A wrong apikey header gets 401 even when the bearer token is valid.
    EXPECT_EQ(send("POST", upsert, row(aliceUpper, "2025-01-31T18:00:00Z"), "alice-token", "return=minimal", "wrong-key").status, 401);
    // The table does not accept DELETE, so it returns 405.
    EXPECT_EQ(send("DELETE", table).status, 405);
}

// Two rows that name the same hour in different offset forms clash inside one batch and give 500.
// Rows whose key sets differ give 400. Neither batch stores anything.
TEST_F(PostgrestLoopbackServerTest, AMergeBatchIsAllOrNothing) {
    QJsonArray batch = QJsonDocument::fromJson(row(aliceUpper, "2025-01-31T12:00:00Z")).array();
    batch.append(QJsonDocument::fromJson(row(aliceUpper, "2025-01-31T12:00:00+00:00")).array().at(0));  // same hour
    EXPECT_EQ(send("POST", upsert, QJsonDocument(batch).toJson()).status, 500);
    batch = QJsonDocument::fromJson(row(aliceUpper, "2025-01-31T12:00:00Z")).array();
    QJsonObject odd = batch.at(0).toObject();
    odd.remove("deleted_at");
    batch.append(odd);
    EXPECT_EQ(send("POST", upsert, QJsonDocument(batch).toJson()).status, 400);  // keys must match
    EXPECT_TRUE(server.rows("alignetta_hourly_summary_deletions").isEmpty());
}

TEST_F(PostgrestLoopbackServerTest, ReadsHonourSelectFiltersAndOwnership) {
    ASSERT_EQ(send("POST", upsert, row(aliceUpper, "2025-01-31T12:00:00.000Z", "2025-02-01T08:00:00.250Z")).status, 201);
    // seed writes directly, here a row for a random other user, so the reads below can show that
    // only the caller's rows come back.
    ASSERT_EQ(server.seed("alignetta_hourly_summary_deletions", QJsonDocument::fromJson(row(QUuid::createUuid().toString())).array()), 201);

    // Only the selected columns come back. Timestamps are written with +00:00 and without trailing
    // zero digits, so .250 returns as .25.
    HttpResponse response = send("GET", table + "?select=device_id,hour_bucket,source_updated_at&user_id=eq." + aliceUpper);
    ASSERT_EQ(response.status, 200);
    const QJsonArray rows = QJsonDocument::fromJson(response.body).array();
    ASSERT_EQ(rows.size(), 1);
    const QJsonObject expected{{"device_id", "d1"},
                               {"hour_bucket", "2025-01-31T12:00:00+00:00"},
                               {"source_updated_at", "2025-02-01T08:00:00.25+00:00"}};
    EXPECT_EQ(rows.at(0).toObject(), expected);

    // Another user's filter, or none, still shows only the caller's rows.
    EXPECT_EQ(QJsonDocument::fromJson(send("GET", table + "?select=device_id").body).array().size(), 1);
    EXPECT_EQ(QJsonDocument::fromJson(send("GET", table + "?select=device_id", {}, "bob-token").body).array().size(), 0);
    // %2B is an encoded plus sign; 13:00+01:00 is the stored 12:00 UTC bucket, so the filter
    // matches by instant, not by text.
    EXPECT_EQ(QJsonDocument::fromJson(send("GET", table + "?hour_bucket=eq.2025-01-31T13:00:00%2B01:00").body).array().size(), 1);
    // An unknown column, an unsupported operator, or a user id that is not a UUID gets 400; an
    // unknown token gets 401.
    EXPECT_EQ(send("GET", table + "?select=colour").status, 400);
    EXPECT_EQ(send("GET", table + "?user_id=like.x").status, 400);
    EXPECT_EQ(send("GET", table + "?user_id=eq.not-a-uuid").status, 400);
    EXPECT_EQ(send("GET", table, {}, "old-token").status, 401);
}

}  // namespace
