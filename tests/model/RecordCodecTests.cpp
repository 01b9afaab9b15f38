/*
 * Exercises storing records in a database and reading them back. Each test builds one table per
 * record type from the record's own rowValues column names, adds an extra column that no field
 * uses, then inserts, alters and fetches rows through DatabaseQueue read and write calls. The
 * tests pin how values are stored on disk, that enum texts must be exact raw values, and that one
 * bad row or missing required column fails the whole fetch with a decoding DatabaseError. They
 * also cover how optional fields read back as absent and how insert, update and save behave with
 * present or missing keys.
 */
#include "model/CalibrationBaseline.h"
#include "model/CalibrationMetricProfile.h"
#include "model/FeatureRequest.h"
#include "model/HourlyAggregate.h"
#include "model/PostureSample.h"
#include "model/RecordPersistence.h"
#include "model/ReminderEvent.h"
#include "model/Session.h"
#include "model/UserSettings.h"
#include "platform/DatabaseError.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <memory>

using namespace alignetta;

namespace {

// Fixed UTC millisecond times keep the round-trip comparisons exact.
QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

PostureSample makeSample() {
    return {QUuid::createUuid(), QUuid::createUuid(), at(1'700'000'000'123), "local:device", 42, 31.5, 12.25, 8.0,
            20.0, 27.4, SeverityLevel::yellow, 0.91};
}

Session makeSession() { return {QUuid::createUuid(), at(1'700'000'000'000), at(1'700'000'900'000), 12.5, 3, 37.25,
                                QUuid::createUuid()}; }

ReminderEvent makeReminder() {
    return {QUuid::createUuid(), QUuid::createUuid(), at(1'700'000'100'000), "user-1", 55, 33.0, std::nullopt};
}

FeatureRequestCollectionCompletion makeCompletion() {
    return {QUuid::createUuid(), "spring", "anon:dev", std::nullopt, "dev", "Mac", at(1'700'000'000'001)};
}

CalibrationBaseline makeBaseline() {
    CalibrationBaseline b;
    b.id = QUuid::createUuid();
    b.createdAt = at(1'700'000'000'999);
    b.setupName = "Default";
    b.isActive = true;
    b.noseYNormalized = 0.71;
    b.earMidpointYNormalized = 0.66;
    b.shoulderMidpointYNormalized = 0.41;
    // The offset is derived from the two heights so the stored values stay consistent with each
    // other: 0.66 - 0.41.
    b.earShoulderYOffsetNormalized = b.earMidpointYNormalized - b.shoulderMidpointYNormalized;
    b.earSeparationNormalized = 0.15;
    b.shoulderEvenessRatio = 0.98;
    b.confidenceAverage = 0.8;
    return b;
}

CalibrationMetricProfile makeProfile() {
    CalibrationFrameMetrics frame;
    frame.verticalCompression = 0.25;
    frame.shoulderSlope = -2.0;
    // Three frames where only two carry metrics, so the summaries have both present and absent
    // entries.
    return CalibrationMetricProfile::fromFrames(QUuid::createUuid(), QUuid::createUuid(), at(1'700'000'000'500), 10,
                                                1, {frame, CalibrationFrameMetrics{}, frame});
}

HourlyAggregate makeAggregate() {
    return {QUuid::createUuid(), "local:dev", "dev", at(1'699'999'200'000), "UTC", 30.5, 20, 10, 5, 15, 25.5, 120, 2,
            40, 20, 15, 5, SeverityLevel::green, StrainMetricType::headTilt, 3, at(1'700'000'000'000), std::nullopt};
}

HourlyAggregateDeletionTombstone makeTombstone() {
    return {QUuid::createUuid(), "user", "dev", at(1'699'999'200'000), "Europe/Berlin", at(1'700'000'000'000),
            at(1'700'000'000'000), at(1'700'000'000'010)};
}

UserSettings makeSettings() {
    UserSettings s = UserSettings::makeDefault(UserSettings::singletonID());
    s.reminderColorPalette = ReminderColorPalette::lavender;
    s.detectionModelQuality = DetectionBackend::standard;
    // The custom hex is not a valid colour, and the test expects it to come back unchanged.
    s.reminderCustomHex = "not a colour";
    return s;
}

// A database with one table per record whose columns are exactly the
// record's columns (keyed by id), plus one column that belongs to no field.
class RecordCodecTest : public ::testing::Test {
protected:
    // Each test gets a fresh fixture, so each test starts from a new database file in its own
    // temporary directory.
    void SetUp() override { queue = std::make_unique<DatabaseQueue>(dir.filePath("records.db")); }

    template <typename Record>
    void createTable(const Record& record) {
        QStringList columns;
        // The schema comes from the record itself, with id as the primary key. The extra column
        // checks that the decoder ignores columns it does not know.
        for (const auto& [name, value] : record.rowValues()) columns << (name == "id" ? name + " PRIMARY KEY" : name);
        columns << "unrelatedColumn";
        queue->write([&](Database& db) {
            db.execute(QStringLiteral("CREATE TABLE %1 (%2)")
                           .arg(QLatin1String(Record::databaseTableName), columns.join(", ")));
        });
    }

    template <typename Record>
    std::vector<Record> store(const Record& record) {
        createTable(record);
        queue->write([&](Database& db) { insertRecord(db, record); });
        return fetchAll<Record>();
    }

    template <typename Record>
    std::vector<Record> fetchAll() {
        return queue->read([](Database& db) {
            return fetchRecords<Record>(
                db, QStringLiteral("SELECT * FROM %1").arg(QLatin1String(Record::databaseTableName)));
        });
    }

    void run(const QString& sql, const Arguments& arguments = {}) {
        queue->write([&](Database& db) { db.execute(sql, arguments); });
    }

    template <typename Record>
    void expectRoundTrip(const Record& record) {
        const auto fetched = store(record);
        ASSERT_EQ(fetched.size(), 1u);
        // Comparing rowValues checks every stored column value rather than relying on the record's
        // own equality.
        EXPECT_EQ(fetched.front().rowValues(), record.rowValues()) << Record::databaseTableName;
    }

    template <typename Record>
    void expectDecodingError(const char* what) {
        try {
            fetchAll<Record>();
            ADD_FAILURE() << what << ": decoded";
        } catch (const DatabaseError& error) {
            // Only a decoding-kind DatabaseError counts; any other kind of error fails the check.
            EXPECT_EQ(error.kind(), DatabaseError::Kind::decoding) << what << ": " << error.what();
        }
    }

    test::TemporaryDirectory dir;
    std::unique_ptr<DatabaseQueue> queue;
};

}  // namespace

TEST_F(RecordCodecTest, EveryRecordRoundTrips) {
    expectRoundTrip(makeSample());
    expectRoundTrip(makeSession());
    expectRoundTrip(makeReminder());
    expectRoundTrip(makeCompletion());
    expectRoundTrip(makeBaseline());
    expectRoundTrip(makeProfile());
    expectRoundTrip(makeAggregate());
    expectRoundTrip(makeTombstone());
    expectRoundTrip(makeSettings());
}

TEST_F(RecordCodecTest, StoredFormsOfTheColumns) {
    const UserSettings settings = makeSettings();
    store(settings);
    // This looks at the raw storage classes rather than the decoded record.
    const auto row = queue->read([](Database& db) {
        return *db.queryOne("SELECT typeof(id), length(id), reminderColorPalette, detectionModelQuality, "
                            "typeof(launchAtLogin), launchAtLogin, showInDock, typeof(forwardHeadWeight) "
                            "FROM user_settings");
    });
    // The id is stored as a 16-byte blob, not as text.
    EXPECT_EQ(row.value(0).text(), "blob");
    EXPECT_EQ(row.value(1).integer(), 16);
    EXPECT_EQ(row.value(2).text(), "lavender");
    // Enums are stored as their raw texts, booleans as integers 0 and 1, and weights as reals.
    EXPECT_EQ(row.value(3).text(), "Standard");
    EXPECT_EQ(row.value(4).text(), "integer");
    EXPECT_EQ(row.value(5).integer(), 0);
    EXPECT_EQ(row.value(6).integer(), 1);
    EXPECT_EQ(row.value(7).text(), "real");

    UserSettings pebble = settings;
    pebble.reminderColorPalette = ReminderColorPalette::pebble;
    queue->write([&](Database& db) { updateRecord(db, pebble); });
    const auto text = queue->read(
        [](Database& db) { return db.queryOne("SELECT reminderColorPalette FROM user_settings")->value(0).text(); });
    // pebble is written as its raw text "ember" and decodes back to pebble.
    EXPECT_EQ(text, "ember");
    const auto decoded = fetchAll<UserSettings>();
    EXPECT_EQ(decoded.front().reminderColorPalette, ReminderColorPalette::pebble);
    // standard is read back as stored even though DetectionBackend::allCases lists only best.
    EXPECT_EQ(decoded.front().detectionModelQuality, DetectionBackend::standard);  // not forced here
    EXPECT_EQ(decoded.front().reminderCustomHex, "not a colour");
}

TEST_F(RecordCodecTest, SettingsIdStoredAsTextDecodes) {
    store(makeSettings());
    // The id is replaced by the text form of the singleton UUID, which must decode to the same id
    // as the blob form.
    run("UPDATE user_settings SET id = '00000000-0000-0000-0000-000000000001'");
    EXPECT_EQ(fetchAll<UserSettings>().front().id, UserSettings::singletonID());
}

TEST_F(RecordCodecTest, EnumerationTextsMustBeExactRawValues) {
    store(makeSettings());
    for (const char* sql : {"UPDATE user_settings SET reminderColorPalette = 'pebble'",
                            "UPDATE user_settings SET reminderColorPalette = 'Sky'",
                            "UPDATE user_settings SET detectionModelQuality = 'best'",
                            "UPDATE user_settings SET reminderPresentationStyle = ''"}) {
        // Each case starts from a fresh single row, so only one column is bad per fetch. The
        // delete comes first because the default settings always reuse the singleton id.
        const auto original = makeSettings();
        run("DELETE FROM user_settings");
        queue->write([&](Database& db) { insertRecord(db, original); });
        run(sql);
        expectDecodingError<UserSettings>(sql);
    }

    store(makeAggregate());
    // Enum texts are case-sensitive in every record type, not only in settings.
    run("UPDATE hourly_aggregates SET dominantStrainMetric = 'HeadTilt'");
    expectDecodingError<HourlyAggregate>("metric in another case");
    run("UPDATE hourly_aggregates SET dominantStrainMetric = 'headTilt', dominantSeverity = 'orange'");
    expectDecodingError<HourlyAggregate>("unknown severity");

    store(makeSample());
    run("UPDATE posture_samples SET severity = 'Red'");
    expectDecodingError<PostureSample>("sample severity");
}

TEST_F(RecordCodecTest, NullInARequiredColumnFailsTheWholeFetch) {
    store(makeSession());
    queue->write([&](Database& db) { insertRecord(db, makeSession()); });
    // The second inserted session gets rowid 2. The fetch must fail outright rather than return
    // the first, valid row.
    run("UPDATE sessions SET startedAt = NULL WHERE rowid = 2");
    expectDecodingError<Session>("NULL startedAt");

    store(makeSettings());
    run("UPDATE user_settings SET reminderCustomHex = NULL");
    expectDecodingError<UserSettings>("NULL reminderCustomHex");

    store(makeCompletion());
    run("UPDATE feature_request_collection_completions SET deviceType = NULL");
    expectDecodingError<FeatureRequestCollectionCompletion>("NULL deviceType");

    store(makeProfile());
    run("UPDATE calibration_metric_profiles SET noseToCentroidAvailable = NULL");
    expectDecodingError<CalibrationMetricProfile>("NULL flag");
}

TEST_F(RecordCodecTest, MissingRequiredColumnFails) {
    store(makeSettings());
    // Dropping a required column must fail decoding rather than fall back to a default.
    run("ALTER TABLE user_settings DROP COLUMN headTiltSensitivityPercent");
    expectDecodingError<UserSettings>("without headTiltSensitivityPercent");

    store(makeBaseline());
    run("ALTER TABLE calibration_baselines DROP COLUMN noseToEarRatio");
    expectDecodingError<CalibrationBaseline>("without noseToEarRatio");
}

TEST_F(RecordCodecTest, OptionalFieldsAreAbsentWhenNullOrMissing) {
    Session running = makeSession();
    running.endedAt.reset();
    running.avgPostureStrain.reset();
    // Absent optionals are written as SQL NULL, as the typeof query below confirms.
    const auto fetched = store(running);
    EXPECT_FALSE(fetched.front().endedAt.has_value());
    EXPECT_FALSE(fetched.front().avgPostureStrain.has_value());
    const auto nulls = queue->read([](Database& db) {
        return *db.queryOne("SELECT typeof(endedAt), typeof(avgPostureStrain) FROM sessions");
    });
    EXPECT_EQ(nulls.value(0).text(), "null");
    EXPECT_EQ(nulls.value(1).text(), "null");

    CalibrationBaseline baseline = makeBaseline();
    baseline.temporalNeutralFeatureJSON = "[0.5,1]";
    store(baseline);
    // An optional field whose column is missing entirely also decodes as absent.
    run("ALTER TABLE calibration_baselines DROP COLUMN temporalNeutralFeatureJSON");
    EXPECT_FALSE(fetchAll<CalibrationBaseline>().front().temporalNeutralFeatureJSON.has_value());

    HourlyAggregate aggregate = makeAggregate();
    aggregate.lastSyncedAt = at(1'700'000'000'000);
    store(aggregate);
    aggregate.lastSyncedAt.reset();
    // Updating with a cleared optional must overwrite the stored time with NULL.
    queue->write([&](Database& db) { updateRecord(db, aggregate); });
    EXPECT_FALSE(fetchAll<HourlyAggregate>().front().lastSyncedAt.has_value());
}

TEST_F(RecordCodecTest, WritesFollowTheToolkitRules) {
    const Session session = makeSession();
    store(session);
    // Inserting a row whose id already exists throws.
    EXPECT_THROW(queue->write([&](Database& db) { insertRecord(db, session); }), DatabaseError);  // no key

    Session missing = makeSession();
    try {
        // updateRecord on a row that does not exist reports recordNotFound.
        queue->write([&](Database& db) { updateRecord(db, missing); });
        ADD_FAILURE() << "updated a missing row";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::recordNotFound);
    }
    // saveRecord inserts when the row is missing, so the table ends up with two sessions.
    queue->write([&](Database& db) { saveRecord(db, missing); });
    EXPECT_EQ(fetchAll<Session>().size(), 2u);
}

TEST_F(RecordCodecTest, DecodingStopsAtTheFirstBadFieldInFieldOrder) {
    store(makeSettings());
    // Three fields are broken at once. The reported column shows that reminderColorPalette is
    // decoded before the other two, and that decoding stops at the first failure.
    run("UPDATE user_settings SET headTiltSensitivityPercent = NULL, reminderCustomHex = NULL, "
        "reminderColorPalette = 'pebble'");
    try {
        fetchAll<UserSettings>();
        FAIL() << "decoded";
    } catch (const DatabaseError& error) {
        // The error carries the table and column. Its message includes the enumeration type and
        // the rejected text.
        EXPECT_EQ(error.column(), "reminderColorPalette");
        EXPECT_EQ(error.table(), "user_settings");
        EXPECT_TRUE(error.message().contains("ReminderColorPalette")) << error.what();
        EXPECT_TRUE(error.message().contains("pebble")) << error.what();
    }
}
