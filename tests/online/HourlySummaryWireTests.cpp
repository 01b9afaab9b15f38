/*
 * Checks the hourly-summary wire layer in both directions. CloudHourlySummaryRow and
 * CloudHourlySummaryDeletionRow turn local aggregates and tombstones into backend JSON objects,
 * and hourlysummarywire encodes and decodes whole arrays of them. Decoded rows convert back into
 * local records stamped with a caller-given account scope. Further cases pin the ISO 8601 date
 * parser, the error kind and key that each malformed download raises, the shape of download and
 * upsert requests, and the sync error texts. The last test sends an upload, a merge and a download
 * through PostgrestLoopbackServer over QtHttpClient, so the encoder and decoder meet a backend
 * that checks keys and types.
 */
#include "model/DecodingError.h"
#include "online/HourlySummaryWire.h"
#include "platform/HttpClient.h"
#include "support/PostgrestLoopbackServer.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimeZone>
#include <QUrlQuery>

#include <cmath>
#include <limits>

using namespace alignetta;
using test::PostgrestLoopbackServer;

namespace {

// The account as a QUuid; upperUserID is the same value in upper case, the form the tests expect
// in the uploaded user_id and in the eq. filter of download requests.
const QUuid userID("{6f1c2b3a-4d5e-4f60-8a9b-0c1d2e3f4a5b}");
const QString upperUserID = "6F1C2B3A-4D5E-4F60-8A9B-0C1D2E3F4A5B";

// Parses ISO 8601 text with optional milliseconds and converts it to UTC, so expectations compare
// as UTC instants; unparsable text gives an invalid QDateTime.
QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs).toUTC(); }

// Builds one fully filled aggregate; tests that need a variant copy it and change one field. The
// id is created fresh on each call, so two calls give different ids.
HourlyAggregate sampleAggregate() {
    HourlyAggregate aggregate;
    aggregate.id = QUuid::createUuid();
    // The scope is the lower-case id, while the uploaded user_id comes from the separate QUuid
    // argument and is expected in upper case, so the two are not read from the same field.
    aggregate.accountScopeID = upperUserID.toLower();
    aggregate.sourceDeviceID = "device-a";
    // 13:00 local time in a zone one hour east of UTC.
    aggregate.hourBucket = QDateTime(QDate(2025, 1, 31), QTime(13, 0), QTimeZone("Europe/Berlin"));
    aggregate.bucketTimeZoneID = "Europe/Berlin";
    // The averages mix fractions and whole numbers, and the tests compare them with exact equality
    // after encoding and decoding, so doubles must pass through JSON unchanged.
    aggregate.avgPostureStrain = 41.5;
    aggregate.avgForwardHeadScore = 20.25;
    aggregate.avgBodyLeanScore = 3;
    aggregate.avgShoulderRoundingScore = 0.5;
    aggregate.avgNeckAngleScore = 7;
    aggregate.avgNeckLoadLbs = 27.3;
    aggregate.sampleCount = 1200;
    aggregate.sessionCount = 2;
    aggregate.activeMinutes = 40;
    aggregate.lowStrainMinutes = 10;
    aggregate.moderateStrainMinutes = 25;
    aggregate.highStrainMinutes = 5;
    // The downloaded object has no severity key, yet decoding it is expected to give yellow again,
    // so the decoder supplies this field itself.
    aggregate.dominantSeverity = SeverityLevel::yellow;
    aggregate.dominantStrainMetric = StrainMetricType::shoulderHunch;
    aggregate.reminderCount = 3;
    // The stamp carries milliseconds so that the encoder can be seen writing a three-digit
    // fraction.
    aggregate.sourceUpdatedAt = utc("2025-01-31T12:59:59.123Z");
    aggregate.lastSyncedAt = utc("2025-01-30T00:00:00Z");
    return aggregate;
}

// A row as the backend returns it: no user_id, a UTC hour bucket, and an extra "unlisted" key. The
// download test decodes it without error, so unknown keys are ignored.
QJsonObject remoteSummaryObject() {
    return QJsonDocument::fromJson(R"({
        "device_id": "device-b", "hour_bucket": "2025-01-31T12:00:00.000Z", "bucket_time_zone_id": "Europe/Berlin",
        "avg_posture_strain": 41.5, "avg_forward_head_score": 20.25, "avg_body_lean_score": 3,
        "avg_shoulder_rounding_score": 0.5, "avg_neck_angle_score": 7, "avg_neck_load_lbs": 27.3,
        "sample_count": 1200, "session_count": 2, "active_minutes": 40, "low_strain_minutes": 10,
        "moderate_strain_minutes": 25, "high_strain_minutes": 5, "dominant_strain_metric": "bodyLean",
        "reminder_count": 3, "source_updated_at": "2025-01-31T12:59:59.123Z", "unlisted": [1, 2]
    })")
        .object();
}

// Wraps one object as a compact one-element JSON array, the body shape that decodeSummaries reads.
QByteArray arrayOf(const QJsonObject& object) { return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact); }

// Expects toJson to map the aggregate to snake_case keys, to turn the 13:00 Berlin-local bucket
// into 12:00 UTC with three fraction digits, and to write the metric enum by its case name.
TEST(HourlySummaryWire, UploadedSummaryCarriesTheAggregateInBackendForm) {
    const QJsonObject object = CloudHourlySummaryRow(userID, sampleAggregate()).toJson();
    EXPECT_EQ(object.value("user_id").toString(), upperUserID);
    EXPECT_EQ(object.value("device_id").toString(), "device-a");
    EXPECT_EQ(object.value("hour_bucket").toString(), "2025-01-31T12:00:00.000Z");
    EXPECT_EQ(object.value("bucket_time_zone_id").toString(), "Europe/Berlin");
    EXPECT_EQ(object.value("avg_posture_strain").toDouble(), 41.5);
    EXPECT_EQ(object.value("avg_neck_load_lbs").toDouble(), 27.3);
    EXPECT_EQ(object.value("sample_count").toInteger(), 1200);
    EXPECT_EQ(object.value("high_strain_minutes").toInteger(), 5);
    EXPECT_EQ(object.value("dominant_strain_metric").toString(), "shoulderHunch");
    EXPECT_EQ(object.value("reminder_count").toInteger(), 3);
    EXPECT_EQ(object.value("source_updated_at").toString(), "2025-01-31T12:59:59.123Z");
    // Never sent: the deletion stamp, and what only the device keeps.
    EXPECT_FALSE(object.contains("deleted_at"));
    // 19 is the 18 columns that the download request selects plus user_id, so the local id, the
    // scope, the severity and lastSyncedAt add no keys.
    EXPECT_EQ(object.size(), 19);

    // The array body must be compact, with no newline, and begin directly with the first object.
    const QByteArray body = hourlysummarywire::encodeSummaries({CloudHourlySummaryRow(userID, sampleAggregate())});
    EXPECT_TRUE(body.startsWith("[{"));
    EXPECT_FALSE(body.contains('\n'));
}

// JSON numbers cannot carry NaN or infinity, so encoding must throw HourlySummaryEncodingError and
// name the key at fault instead of writing an invalid body.
TEST(HourlySummaryWire, NonFiniteAverageFailsToEncode) {
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        HourlyAggregate aggregate = sampleAggregate();
        aggregate.avgNeckAngleScore = bad;
        try {
            hourlysummarywire::encodeSummaries({CloudHourlySummaryRow(userID, aggregate)});
            // Reached only if encoding returned instead of throwing.
            ADD_FAILURE() << "encoded " << bad;
        } catch (const HourlySummaryEncodingError& error) {
            EXPECT_TRUE(error.description().contains("avg_neck_angle_score")) << error.description().toStdString();
        }
    }
}

// Comparing with a whole object rules out any extra key. The half-second stamps show that
// fractions are padded to three digits, so .5 is written as .500.
TEST(HourlySummaryWire, UploadedDeletionAlwaysHasAllSixKeys) {
    HourlyAggregateDeletionTombstone tombstone;
    tombstone.id = QUuid::createUuid();
    tombstone.accountScopeID = upperUserID.toLower();
    tombstone.sourceDeviceID = "device-a";
    tombstone.hourBucket = utc("2025-01-31T12:00:00Z");
    tombstone.bucketTimeZoneID = "UTC";
    tombstone.deletedAt = utc("2025-02-01T08:00:00.5Z");
    tombstone.sourceUpdatedAt = utc("2025-02-01T08:00:00.5Z");
    const QJsonObject object = CloudHourlySummaryDeletionRow(userID, tombstone).toJson();
    const QJsonObject expected{{"user_id", upperUserID},
                               {"device_id", "device-a"},
                               {"hour_bucket", "2025-01-31T12:00:00.000Z"},
                               {"bucket_time_zone_id", "UTC"},
                               {"deleted_at", "2025-02-01T08:00:00.500Z"},
                               {"source_updated_at", "2025-02-01T08:00:00.500Z"}};
    EXPECT_EQ(object, expected);
}

// Downloaded rows carry no user_id, so the scope comes from the caller. Each conversion creates a
// fresh local id, which the last expectation checks by converting the same row twice.
TEST(HourlySummaryWire, DownloadedSummaryBecomesASyncedAggregateOfTheScope) {
    const auto rows = hourlysummarywire::decodeSummaries(arrayOf(remoteSummaryObject()));
    ASSERT_EQ(rows.size(), 1u);
    const QDateTime now = utc("2025-03-01T00:00:00Z");
    const HourlyAggregate aggregate = rows[0].toHourlyAggregate("scope", now);
    EXPECT_FALSE(aggregate.id.isNull());
    EXPECT_EQ(aggregate.accountScopeID, "scope");
    EXPECT_EQ(aggregate.sourceDeviceID, "device-b");
    EXPECT_EQ(aggregate.hourBucket, utc("2025-01-31T12:00:00Z"));
    EXPECT_EQ(aggregate.bucketTimeZoneID, "Europe/Berlin");
    EXPECT_EQ(aggregate.avgBodyLeanScore, 3.0);
    EXPECT_EQ(aggregate.sampleCount, 1200);
    EXPECT_EQ(aggregate.dominantSeverity, SeverityLevel::yellow);
    EXPECT_EQ(aggregate.dominantStrainMetric, StrainMetricType::bodyLean);
    EXPECT_EQ(aggregate.sourceUpdatedAt, utc("2025-01-31T12:59:59.123Z"));
    // A downloaded row counts as synced as of its own source stamp, not as of the now argument.
    EXPECT_EQ(aggregate.lastSyncedAt, aggregate.sourceUpdatedAt);
    EXPECT_NE(rows[0].toHourlyAggregate("scope", now).id, aggregate.id);
}

// If source_updated_at is absent or null, both stamps fall back to now. An unknown or wrongly
// cased metric name falls back to forwardHeadLean instead of failing the row.
TEST(HourlySummaryWire, DownloadedSummaryFallbacks) {
    const QDateTime now = utc("2025-03-01T00:00:00Z");
    for (const QJsonValue& stamp : {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null)}) {
        QJsonObject object = remoteSummaryObject();
        if (stamp.isUndefined()) object.remove("source_updated_at");
        else object.insert("source_updated_at", stamp);
        const HourlyAggregate aggregate = hourlysummarywire::decodeSummaries(arrayOf(object)).at(0).toHourlyAggregate("s", now);
        EXPECT_EQ(aggregate.sourceUpdatedAt, now);
        EXPECT_EQ(aggregate.lastSyncedAt, now);
    }
    // Matching is case-sensitive: BodyLean does not match bodyLean, and an empty name also takes
    // the fallback.
    for (const char* metric : {"", "BodyLean", "neck"}) {
        QJsonObject object = remoteSummaryObject();
        object.insert("dominant_strain_metric", metric);
        EXPECT_EQ(hourlysummarywire::decodeSummaries(arrayOf(object)).at(0).toHourlyAggregate("s", now).dominantStrainMetric,
                  StrainMetricType::forwardHeadLean)
            << metric;
    }
}

// Accepts Z, +00:00 and other offsets, with or without a fraction, and normalises to UTC: 13:30 at
// +01:30 gives 12:00, and 07:00 at -05:00 gives 12:00.
TEST(HourlySummaryWire, DatesAreReadInEitherInternetForm) {
    const struct {
        const char* text;
        const char* expected;
    } accepted[] = {
        {"2025-01-31T12:00:00.000Z", "2025-01-31T12:00:00.000Z"},
        {"2025-01-31T12:00:00Z", "2025-01-31T12:00:00.000Z"},
        {"2025-01-31T12:00:00+00:00", "2025-01-31T12:00:00.000Z"},
        {"2025-01-31T13:30:00.25+01:30", "2025-01-31T12:00:00.250Z"},
        {"2025-01-31T07:00:00-05:00", "2025-01-31T12:00:00.000Z"},
    };
    for (const auto& c : accepted) {
        EXPECT_EQ(decodeISO8601Date(c.text), utc(c.expected)) << c.text;
    }
    // Rejected forms: a space instead of T, no zone designator, an impossible day of February,
    // prose, and empty text. Each must throw dataCorrupted, with the text quoted after the
    // "Invalid ISO8601 date: " prefix.
    for (const char* text : {"2025-01-31 12:00:00", "2025-01-31T12:00:00", "2025-02-30T12:00:00Z", "yesterday", ""}) {
        try {
            decodeISO8601Date(text, "hour_bucket");
            ADD_FAILURE() << "accepted " << text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
            EXPECT_TRUE(error.description().contains(QStringLiteral("Invalid ISO8601 date: ") + text)) << error.description().toStdString();
        }
    }
}

// Each error must carry its kind and the key at fault. Failures of the body as a whole (not JSON,
// not an array, an element that is not an object) carry an empty key.
TEST(HourlySummaryWire, MalformedDownloadsFailWhole) {
    struct Case {
        const char* name;
        QByteArray body;
        DecodingError::Kind kind;
        const char* key;
    };
    // An undefined value removes the key; any other value replaces it.
    auto with = [](const char* key, const QJsonValue& value) {
        QJsonObject object = remoteSummaryObject();
        if (value.isUndefined()) object.remove(key);
        else object.insert(key, value);
        // A good row first: one bad row fails the whole download.
        return QJsonDocument(QJsonArray{remoteSummaryObject(), object}).toJson(QJsonDocument::Compact);
    };
    // A missing key and a null value are told apart (keyNotFound vs valueNotFound). A fraction in
    // an integer column is a typeMismatch rather than a truncation, and a date without a zone is
    // dataCorrupted.
    const std::vector<Case> cases = {
        {"missing key", with("sample_count", QJsonValue::Undefined), DecodingError::Kind::keyNotFound, "sample_count"},
        {"null value", with("device_id", QJsonValue::Null), DecodingError::Kind::valueNotFound, "device_id"},
        {"number for text", with("device_id", 7), DecodingError::Kind::typeMismatch, "device_id"},
        {"text for number", with("avg_posture_strain", "41"), DecodingError::Kind::typeMismatch, "avg_posture_strain"},
        {"fraction in a count", with("active_minutes", 4.5), DecodingError::Kind::typeMismatch, "active_minutes"},
        {"date without zone", with("hour_bucket", "2025-01-31 12:00:00"), DecodingError::Kind::dataCorrupted, "hour_bucket"},
        {"not an array", R"({"device_id":"x"})", DecodingError::Kind::typeMismatch, ""},
        {"not JSON", "<html>502</html>", DecodingError::Kind::dataCorrupted, ""},
        {"element not an object", "[1]", DecodingError::Kind::typeMismatch, ""},
    };
    for (const Case& c : cases) {
        try {
            hourlysummarywire::decodeSummaries(c.body);
            ADD_FAILURE() << c.name;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
            EXPECT_EQ(error.key(), c.key) << c.name;
        }
    }
    // An empty array decodes to no rows, and whitespace around it is accepted.
    EXPECT_TRUE(hourlysummarywire::decodeSummaries("[]").empty());
    EXPECT_TRUE(hourlysummarywire::decodeDeletions(" [ ] ").empty());
    // A deletion without source_updated_at fails to decode, unlike a summary, where that stamp
    // falls back to now.
    EXPECT_THROW(hourlysummarywire::decodeDeletions(R"([{"device_id":"a","hour_bucket":"2025-01-31T12:00:00Z",
        "bucket_time_zone_id":"UTC","deleted_at":"2025-01-31T12:00:00Z"}])"),
                 DecodingError);
}

// Deletion rows accept the +00:00 form and a one-digit fraction (.5 read as 500 ms). As with
// summaries, lastSyncedAt takes the row's own source stamp.
TEST(HourlySummaryWire, DownloadedDeletionBecomesASyncedTombstone) {
    const auto rows = hourlysummarywire::decodeDeletions(R"([{"device_id":"b","hour_bucket":"2025-01-31T12:00:00+00:00",
        "bucket_time_zone_id":"UTC","deleted_at":"2025-02-01T08:00:00.5+00:00","source_updated_at":"2025-02-01T08:00:01Z"}])");
    ASSERT_EQ(rows.size(), 1u);
    const HourlyAggregateDeletionTombstone tombstone = rows[0].toDeletionTombstone("scope");
    EXPECT_FALSE(tombstone.id.isNull());
    EXPECT_EQ(tombstone.accountScopeID, "scope");
    EXPECT_EQ(tombstone.sourceDeviceID, "b");
    EXPECT_EQ(tombstone.hourBucket, utc("2025-01-31T12:00:00Z"));
    EXPECT_EQ(tombstone.deletedAt, utc("2025-02-01T08:00:00.500Z"));
    EXPECT_EQ(tombstone.sourceUpdatedAt, utc("2025-02-01T08:00:01Z"));
    EXPECT_EQ(tombstone.lastSyncedAt, tombstone.sourceUpdatedAt);
}

// Paths are joined under the base URL's own path, then rest/v1. Downloads select columns and
// filter on the upper-case user id; uploads are POST upserts that name user, device and hour
// bucket as the conflict key.
TEST(HourlySummaryWire, RequestsFollowTheTableConventions) {
    const AuthProjectConfiguration configuration{QUrl("https://abc.supabase.co/base/"), "public-key"};
    const auto download = hourlysummarywire::downloadRequest(configuration, hourlysummarywire::summariesPath,
                                                             hourlysummarywire::summaryColumns, userID, "token");
    ASSERT_TRUE(download);
    EXPECT_EQ(download->method, "GET");
    EXPECT_EQ(download->url.path(), "/base/rest/v1/alignetta_hourly_summaries");
    const QUrlQuery query(download->url);
    ASSERT_EQ(query.queryItems().size(), 2);
    EXPECT_EQ(query.queryItems()[0].first, "select");
    // 18 selected columns: the 19 uploaded keys minus user_id, which travels in the filter
    // instead.
    EXPECT_EQ(query.queryItemValue("select").split(',').size(), 18);
    EXPECT_EQ(query.queryItems()[1], qMakePair(QString("user_id"), "eq." + upperUserID));
    EXPECT_EQ(httpHeaderValue(download->headers, "apikey"), "public-key");
    EXPECT_EQ(httpHeaderValue(download->headers, "Authorization"), "Bearer token");
    EXPECT_EQ(httpHeaderValue(download->headers, "Accept"), "application/json");
    // Reads send no Prefer header; only upserts set one.
    EXPECT_TRUE(httpHeaderValue(download->headers, "Prefer").isEmpty());
    EXPECT_EQ(download->timeout, std::chrono::seconds(60));

    const auto upload = hourlysummarywire::upsertRequest(configuration, hourlysummarywire::deletionsPath, "[]", "token");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->method, "POST");
    EXPECT_EQ(upload->url.toString(), "https://abc.supabase.co/base/rest/v1/alignetta_hourly_summary_deletions"
                                      "?on_conflict=user_id,device_id,hour_bucket");
    EXPECT_EQ(httpHeaderValue(upload->headers, "Content-Type"), "application/json");
    // merge-duplicates turns a key clash into an update, and return=minimal asks for an empty
    // response body.
    EXPECT_EQ(httpHeaderValue(upload->headers, "Prefer"), "resolution=merge-duplicates,return=minimal");
    EXPECT_EQ(upload->body, "[]");

    // For this base URL the builder returns an empty result rather than a request.
    EXPECT_FALSE(hourlysummarywire::upsertRequest({QUrl("not a url"), "k"}, hourlysummarywire::summariesPath, "[]", "t"));
}

// A refusal becomes syncFailed, with text that names the HTTP status. A cancelled HttpError
// wrapped in a failure is recognised as a cancellation.
TEST(HourlySummaryWire, RefusalDescribesTheStatus) {
    EXPECT_EQ(CloudHistorySyncError::syncFailed(409).errorDescription(), "Hourly history sync failed with status 409.");
    const CloudHistorySyncFailure failure(CloudHistorySyncError::syncFailed(401));
    EXPECT_EQ(failure.kind(), CloudHistorySyncFailure::Kind::syncFailed);
    EXPECT_EQ(failure.localizedDescription(), "Hourly history sync failed with status 401.");
    EXPECT_TRUE(CloudHistorySyncFailure(HttpError(HttpError::Kind::cancelled)).isCancellation());
}

// The rows survive a round trip through a backend that stores them by type,
// and an upsert of the same key merges instead of adding a row.
TEST(HourlySummaryWire, RoundTripThroughTheLoopbackBackend) {
    PostgrestLoopbackServer server;
    server.addTable(PostgrestLoopbackServer::hourlySummariesTable());
    server.addUser("token", userID);
    const AuthProjectConfiguration configuration{server.baseUrl(), server.projectKey()};
    QtHttpClient client;

    HourlyAggregate aggregate = sampleAggregate();
    // Sends a one-row body built from the current aggregate and waits for the reply; the token
    // decides which user the server authenticates.
    auto upload = [&](const HourlyAggregate& row, const QString& token) {
        const QByteArray body = hourlysummarywire::encodeSummaries({CloudHourlySummaryRow(userID, row)});
        return client.sendAndWait(*hourlysummarywire::upsertRequest(configuration, hourlysummarywire::summariesPath, body, token));
    };
    // The first upsert inserts the row and returns 201 with an empty body, as return=minimal
    // requests.
    HttpResult first = upload(aggregate, "token");
    ASSERT_TRUE(first.hasResponse());
    EXPECT_EQ(first.response().status, 201);
    EXPECT_TRUE(first.response().body.isEmpty());
    // A new value and stamp under the same user, device and hour make the next upload a merge,
    // which the single-row count below confirms.
    aggregate.avgPostureStrain = 60;
    aggregate.sourceUpdatedAt = utc("2025-01-31T13:10:00Z");
    EXPECT_EQ(upload(aggregate, "token").response().status, 201);
    // An unknown token is refused with 401 and leaves the stored row as it was.
    EXPECT_EQ(upload(aggregate, "expired").response().status, 401);
    ASSERT_EQ(server.rows("alignetta_hourly_summaries").size(), 1);

    HttpResult download = client.sendAndWait(*hourlysummarywire::downloadRequest(
        configuration, hourlysummarywire::summariesPath, hourlysummarywire::summaryColumns, userID, "token"));
    ASSERT_TRUE(download.hasResponse());
    ASSERT_EQ(download.response().status, 200);
    const auto rows = hourlysummarywire::decodeSummaries(download.response().body);
    ASSERT_EQ(rows.size(), 1u);
    // The download holds the merged values and returns the bucket in UTC. The metric is still its
    // text name, because the wire row has not yet been converted to an aggregate.
    EXPECT_EQ(rows[0].avgPostureStrain, 60);
    EXPECT_EQ(rows[0].hourBucket, utc("2025-01-31T12:00:00Z"));
    EXPECT_EQ(rows[0].sourceUpdatedAt, utc("2025-01-31T13:10:00Z"));
    EXPECT_EQ(rows[0].dominantStrainMetric, "shoulderHunch");
}

}  // namespace
