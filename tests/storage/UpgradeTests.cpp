/*
 * Rebuilds by hand an early store file, with its schema and rows, marked as having run its first
 * four migrations. The test then opens it through the store and checks that the later migrations
 * bring it to the tables, columns, unique indexes and values of a new file. buildOldFile is the
 * shared seed. The main test compares column sets with a fresh fixture, counts the applied
 * migrations and reads each rewritten row. The smaller tests change the seed before opening to
 * reach other migration branches. Every seeded row has a fixed id from uuid(n), so it can be
 * looked up after the upgrade.
 */
#include "StoreFileFixture.h"
#include "StoreTestSupport.h"

#include "model/UserSettings.h"
#include "platform/Migrator.h"
#include "platform/StoredForms.h"

#include <gtest/gtest.h>

#include <map>

using namespace alignetta;
using namespace alignetta::test;

namespace {

// Puts n, zero-padded to twelve digits, at the end of an otherwise zero UUID: uuid(20) ends in
// 000000000020.
DatabaseValue uuid(int last) { return DatabaseValue(QUuid(QStringLiteral("00000000-0000-0000-0000-%1").arg(last, 12, 10, QChar('0')))); }

// A file as an early release left it: its first migration had fewer
// columns, v2 to v4 ran, and every table holds rows.
void buildOldFile(Database& db) {
    // With these identifiers recorded as applied, the store runs only the later migrations on this
    // hand-made schema.
    db.execute("CREATE TABLE schema_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
    for (const char* identifier : {"v1", "v2_calibration_quality", "v3_head_metrics", "v4_metric_profiles"})
        db.execute("INSERT INTO schema_migrations (identifier) VALUES (?)", {identifier});

    db.execute("CREATE TABLE calibration_baselines (id TEXT PRIMARY KEY, createdAt DATETIME NOT NULL, "
               "setupName TEXT NOT NULL, isActive BOOLEAN NOT NULL, noseYNormalized DOUBLE NOT NULL, "
               "earMidpointYNormalized DOUBLE NOT NULL, earShoulderYOffsetNormalized DOUBLE NOT NULL, "
               "earMidpointXOffsetNormalized DOUBLE NOT NULL, shoulderWidthNormalized DOUBLE NOT NULL, "
               "shoulderMidpointYNormalized DOUBLE NOT NULL, leftShoulderYNormalized DOUBLE NOT NULL, "
               "rightShoulderYNormalized DOUBLE NOT NULL, shoulderEvenessRatio DOUBLE NOT NULL, "
               "neckAngleDegrees DOUBLE NOT NULL, confidenceAverage DOUBLE NOT NULL, "
               "directShoulderFrameCount INTEGER NOT NULL DEFAULT 0, landmarkCoverageScore REAL NOT NULL DEFAULT 0.0, "
               "stabilityScore REAL NOT NULL DEFAULT 0.0, shoulderCoverage TEXT NOT NULL DEFAULT 'inferred', "
               "earSeparationNormalized REAL NOT NULL DEFAULT 0.15, noseToEarRatio REAL NOT NULL DEFAULT 0.5)");
    // Only the early columns are given values, so the later columns get their DEFAULTs. isActive =
    // 1 lets activeCalibrationBaseline find this row at the end.
    db.execute("INSERT INTO calibration_baselines (id, createdAt, setupName, isActive, noseYNormalized, "
               "earMidpointYNormalized, earShoulderYOffsetNormalized, earMidpointXOffsetNormalized, "
               "shoulderWidthNormalized, shoulderMidpointYNormalized, leftShoulderYNormalized, "
               "rightShoulderYNormalized, shoulderEvenessRatio, neckAngleDegrees, confidenceAverage) "
               "VALUES (?, '2024-03-01 09:00:00.000', 'Desk', 1, 0.7, 0.65, 0.25, 0.01, 0.3, 0.4, 0.41, 0.39, 0.97, "
               "12.0, 0.9)",
               {uuid(1)});

    // An intermediate release had already scoped raw samples, some under
    // the old signed-out scope "local".
    db.execute("CREATE TABLE posture_samples (id TEXT PRIMARY KEY, sessionId TEXT NOT NULL, "
               "timestamp DATETIME NOT NULL, postureStrain INTEGER NOT NULL, forwardHeadScore DOUBLE NOT NULL, "
               "shoulderRoundingScore DOUBLE NOT NULL, neckAngleScore DOUBLE NOT NULL, "
               "estimatedNeckLoadLbs DOUBLE NOT NULL, severity TEXT NOT NULL, landmarkConfidence DOUBLE NOT NULL, "
               "accountScopeID TEXT NOT NULL DEFAULT 'local')");
    // Only the exact scope "local" is moved at the upgrade. "user-7" and "local:other" are
    // expected unchanged.
    const std::vector<std::pair<int, const char*>> samples = {{10, "local"}, {11, "user-7"}, {12, "local:other"}};
    for (const auto& [id, scope] : samples)
        db.execute("INSERT INTO posture_samples VALUES (?, ?, '2024-03-01 09:10:00.000', 40, 30.0, 20.0, 10.0, 25.0, "
                   "'yellow', 0.9, ?)",
                   {uuid(id), uuid(99), scope});

    // The old aggregate table has no scope, device, zone or sync columns, and no body lean column.
    db.execute("CREATE TABLE hourly_aggregates (id TEXT PRIMARY KEY, hourBucket DATETIME NOT NULL, "
               "avgPostureStrain DOUBLE NOT NULL, avgForwardHeadScore DOUBLE NOT NULL, "
               "avgShoulderRoundingScore DOUBLE NOT NULL, avgNeckAngleScore DOUBLE NOT NULL, "
               "avgNeckLoadLbs DOUBLE NOT NULL, sampleCount INTEGER NOT NULL, activeMinutes INTEGER NOT NULL, "
               "dominantSeverity TEXT NOT NULL, reminderCount INTEGER NOT NULL)");
    // The old unique index covers hourBucket alone despite its name, and that name is not among
    // the indexes expected after the upgrade.
    db.execute("CREATE UNIQUE INDEX hourly_aggregates_scope_hour_unique ON hourly_aggregates (hourBucket)");
    struct OldAggregate {
        int id;
        double forwardHead, shoulder, neck;
        int sampleCount, activeMinutes;
        const char* severity;
    };
    // Body lean does not exist yet: v12 adds it as 0.0.
    const std::vector<OldAggregate> aggregates = {
        {20, 10, 10, 10, 30, 12, "yellow"},  // all equal -> headTilt; 12 moderate minutes
        {21, 10, 30, 5, 0, 0, "green"},      // shoulder highest -> shoulderHunch; no samples, no minutes
        {22, 0, 0, 0, 5, 7, "red"},          // all zero -> headTilt (ties go to neck angle); 7 high minutes
        {23, 40, 10, 20, 8, 3, "green"},     // forward head highest -> forwardHeadLean
    };
    // The hour comes from the id: ids 20 to 23 give hours 10 to 13, one per row, so the hour-only
    // unique index holds. Every row has strain 30, neck load 20 and one reminder.
    for (const OldAggregate& a : aggregates)
        db.execute("INSERT INTO hourly_aggregates VALUES (?, ?, 30.0, ?, ?, ?, 20.0, ?, ?, ?, 1)",
                   {uuid(a.id), QStringLiteral("2024-03-01 %1:00:00.000").arg(a.id - 10), a.forwardHead, a.shoulder,
                    a.neck, a.sampleCount, a.activeMinutes, a.severity});

    // The sessions table is created without rows.
    db.execute("CREATE TABLE sessions (id TEXT PRIMARY KEY, startedAt DATETIME NOT NULL, endedAt DATETIME, "
               "pausedDurationSeconds DOUBLE NOT NULL, reminderCount INTEGER NOT NULL, avgPostureStrain DOUBLE, "
               "calibrationId TEXT NOT NULL)");
    db.execute("CREATE TABLE reminder_events (id TEXT PRIMARY KEY, sessionId TEXT NOT NULL, "
               "timestamp DATETIME NOT NULL, postureStrainAtTrigger INTEGER NOT NULL, "
               "neckLoadAtTrigger DOUBLE NOT NULL, dismissedAt DATETIME)");
    // The reminder has no scope column yet, and the upgrade gives it the device's signed-out
    // scope.
    db.execute("INSERT INTO reminder_events VALUES (?, ?, '2024-03-01 09:20:00.000', 60, 30.0, NULL)",
               {uuid(30), uuid(99)});

    // The old settings table has no body lean weight or threshold, and none of the later reminder
    // and display columns.
    db.execute("CREATE TABLE user_settings (id TEXT PRIMARY KEY, inferenceCadenceMs INTEGER NOT NULL, "
               "reminderThresholdStrain INTEGER NOT NULL, reminderSustainedDurationSeconds INTEGER NOT NULL, "
               "reminderCooldownSeconds INTEGER NOT NULL, forwardHeadWeight DOUBLE NOT NULL, "
               "shoulderRoundingWeight DOUBLE NOT NULL, neckAngleWeight DOUBLE NOT NULL, "
               "forwardHeadThreshold DOUBLE NOT NULL, shoulderRoundingThreshold DOUBLE NOT NULL, "
               "neckAngleThreshold DOUBLE NOT NULL)");
    // The settings row, then other rows that only the value rewrites of
    // v27 to v33 touch, whatever their id.
    db.execute("INSERT INTO user_settings VALUES (?, 250, 60, 5, 120, 0.5, 0.3, 0.2, 40.0, 40.0, 40.0)",
               {DatabaseValue(UserSettings::singletonID())});
    // These rows keep threshold 70 and cooldown 60 but start from sustained durations 10, 15 and
    // 20. After the upgrade they read 30, 30 and 20.
    const std::vector<std::pair<int, int>> others = {{40, 10}, {41, 15}, {42, 20}};
    for (const auto& [id, sustained] : others)
        db.execute("INSERT INTO user_settings VALUES (?, 500, 70, ?, 60, 0.5, 0.3, 0.2, 40.0, 40.0, 40.0)",
                   {uuid(id), sustained});

    // The table has only the two early columns, and the comparison leaves it out.
    db.execute("CREATE TABLE calibration_metric_profiles (id TEXT PRIMARY KEY, calibrationId TEXT NOT NULL)");
}

}  // namespace

// The device name, apostrophe included, shows up after the upgrade in the moved scope
// "local:o'brien" and as each aggregate's sourceDeviceID.
TEST(Upgrade, OldFileWithRowsMigratesToTheCurrentSchemaAndValues) {
    StoreFileFixture fixture(QStringLiteral("o'brien"));
    fixture.inspect()->write(buildOldFile);
    // Truncated to milliseconds so that a sourceUpdatedAt stored at millisecond precision for the
    // same instant still passes EXPECT_GE.
    const QDateTime before = stored::truncatedToMilliseconds(QDateTime::currentDateTimeUtc());

    auto store = fixture.open();
    ASSERT_TRUE(store->isDatabaseAvailable());

    // The old file ends with the same tables, columns and unique indexes as
    // a new one (columns added later stand at the end).
    StoreFileFixture fresh(QStringLiteral("o'brien"));
    fresh.open();
    // Each table maps to its sorted column names, with NN marking NOT NULL. Sorting ignores column
    // order, and types and defaults are not compared.
    const auto columnSets = [](DatabaseQueue& queue) {
        return queue.read([](Database& db) {
            std::map<QString, QStringList> tables;
            for (const Row& row : db.query("SELECT name FROM sqlite_master WHERE type = 'table'")) {
                QStringList columns;
                for (const ColumnInfo& column : db.columns(row.text("name")))
                    columns.append(column.name + (column.notNull ? " NN" : ""));
                columns.sort();
                tables[row.text("name")] = columns;
            }
            return tables;
        });
    };
    auto migrated = columnSets(*fixture.inspect());
    auto created = columnSets(*fresh.inspect());
    // The early metric-profile table is kept as it was; v4 ran on it long ago.
    migrated.erase("calibration_metric_profiles");
    // Removed from both sides before the maps are compared.
    created.erase("calibration_metric_profiles");
    EXPECT_EQ(migrated, created);

    fixture.inspect()->read([&](Database& db) {
        // The four seeded identifiers plus every migration the open applied.
        EXPECT_EQ(Migrator::appliedIdentifiers(db).size(), 34);
        // The names come joined in name order. `sql IS NOT NULL` leaves out the indexes SQLite
        // makes on its own for primary keys.
        EXPECT_EQ(db.queryOne("SELECT group_concat(name) AS names FROM (SELECT name FROM sqlite_master "
                              "WHERE type = 'index' AND sql IS NOT NULL ORDER BY name)")
                      ->text("names"),
                  "feature_request_collection_completion_unique,"
                  "hourly_aggregate_deletion_tombstones_scope_device_hour_unique,"
                  "hourly_aggregates_scope_device_hour_unique,"
                  // the store's own lookup indexes, made after migrating
                  "hourly_aggregates_scope_hour,posture_samples_scope_session_timestamp,"
                  "posture_samples_scope_timestamp_severity,reminder_events_scope_timestamp");

        // Raw rows of the old signed-out scope move to the device's scope.
        const std::vector<std::pair<int, const char*>> sampleScopes = {
            {10, "local:o'brien"}, {11, "user-7"}, {12, "local:other"}};
        // "local" becomes "local:o'brien" and the other scopes stay. The new bodyLeanScore column
        // reads 0.0 on every row.
        for (const auto& [id, scope] : sampleScopes) {
            const Row row = *db.queryOne("SELECT accountScopeID, bodyLeanScore FROM posture_samples WHERE id = ?",
                                         {uuid(id)});
            EXPECT_EQ(row.text("accountScopeID"), scope);
            EXPECT_EQ(row.real("bodyLeanScore"), 0.0);
        }
        // The only reminder row was moved to the device scope, as the "local" samples were.
        EXPECT_EQ(db.queryOne("SELECT accountScopeID FROM reminder_events")->text("accountScopeID"), "local:o'brien");

        struct Expected {
            int id;
            const char* metric;
            int low, moderate, high, sessions;
        };
        // The dominant metric is the highest of forward head, shoulder and neck angle, with ties
        // going to headTilt. The active minutes land in the column of the old severity: yellow 12
        // becomes moderate 12, red 7 becomes high 7, green 3 becomes low 3. Row 21 has no samples,
        // so it has 0 sessions; every other row has 1.
        const std::vector<Expected> expected = {
            {20, "headTilt", 0, 12, 0, 1},
            {21, "shoulderHunch", 0, 0, 0, 0},
            {22, "headTilt", 0, 0, 7, 1},
            {23, "forwardHeadLean", 3, 0, 0, 1},
        };
        for (const Expected& e : expected) {
            SCOPED_TRACE(e.id);
            const Row row = *db.queryOne("SELECT * FROM hourly_aggregates WHERE id = ?", {uuid(e.id)});
            EXPECT_EQ(row.text("dominantStrainMetric"), e.metric);
            EXPECT_EQ(row.int64("lowStrainMinutes"), e.low);
            EXPECT_EQ(row.int64("moderateStrainMinutes"), e.moderate);
            EXPECT_EQ(row.int64("highStrainMinutes"), e.high);
            EXPECT_EQ(row.int64("sessionCount"), e.sessions);
            // Unlike the samples, old aggregates go to "legacy-local". They take the device as
            // source and the zone the tests run in.
            EXPECT_EQ(row.text("accountScopeID"), "legacy-local");
            EXPECT_EQ(row.text("sourceDeviceID"), "o'brien");
            EXPECT_EQ(row.text("bucketTimeZoneID"), localZoneID());
            EXPECT_TRUE(row.isNull("lastSyncedAt"));
            // Rows that existed before the sync stamps count as changed at the upgrade.
            EXPECT_GE(row.date("sourceUpdatedAt"), before);
            EXPECT_LE(row.date("sourceUpdatedAt"), QDateTime::currentDateTimeUtc());
        }

        const Row settings = *db.queryOne("SELECT * FROM user_settings WHERE id = ?",
                                          {DatabaseValue(UserSettings::singletonID())});
        // The settings row's weights and thresholds are rewritten to the new figures no matter
        // what was stored: 0.5, 0.3, 0.2 and 40 become 0.40, 0.20, 0.10, 0.20 and 25.
        EXPECT_EQ(settings.real("forwardHeadWeight"), 0.40);
        EXPECT_EQ(settings.real("bodyLeanWeight"), 0.20);
        EXPECT_EQ(settings.real("shoulderRoundingWeight"), 0.10);
        EXPECT_EQ(settings.real("neckAngleWeight"), 0.20);
        for (const char* threshold :
             {"forwardHeadThreshold", "bodyLeanThreshold", "shoulderRoundingThreshold", "neckAngleThreshold"})
            EXPECT_EQ(settings.real(threshold), 25.0) << threshold;
        EXPECT_EQ(settings.int64("reminderThresholdStrain"), 25);
        EXPECT_EQ(settings.int64("reminderSustainedDurationSeconds"), 30);  // 5, 10, 15, 10, 30
        EXPECT_EQ(settings.int64("reminderCooldownSeconds"), 300);
        EXPECT_EQ(settings.int64("reminderAutoDismissSeconds"), 30);
        EXPECT_EQ(settings.text("detectionModelQuality"), "Best");
        EXPECT_EQ(settings.text("reminderColorPalette"), "ember");
        EXPECT_EQ(settings.text("reminderPresentationStyle"), "popup");
        EXPECT_EQ(settings.int64("postureSensitivityPreset"), 1);
        EXPECT_FALSE(settings.boolean("launchAtLogin"));
        EXPECT_TRUE(settings.boolean("showInDock"));

        // Rows other than the settings row: only the value rewrites apply.
        const std::vector<std::tuple<int, int, int, int>> others = {
            // id, sustained, threshold, cooldown
            {40, 30, 70, 60},
            {41, 30, 70, 60},
            {42, 20, 70, 60},
        };
        // The weights and thresholds of the other rows keep their seeded values, for example
        // forwardHeadThreshold 40.
        for (const auto& [id, sustained, threshold, cooldown] : others) {
            const Row row = *db.queryOne("SELECT * FROM user_settings WHERE id = ?", {uuid(id)});
            EXPECT_EQ(row.int64("reminderSustainedDurationSeconds"), sustained) << id;
            EXPECT_EQ(row.int64("reminderThresholdStrain"), threshold) << id;
            EXPECT_EQ(row.int64("reminderCooldownSeconds"), cooldown) << id;
            EXPECT_EQ(row.real("forwardHeadThreshold"), 40.0) << id;
        }
    });

    // The store reads the upgraded rows with its strict decoders.
    const auto baseline = store->activeCalibrationBaseline();
    ASSERT_TRUE(baseline.has_value());
    EXPECT_EQ(baseline->setupName, "Desk");
    EXPECT_EQ(baseline->noseZNormalized, 0.0);
    EXPECT_FALSE(baseline->temporalNeutralFeatureJSON.has_value());
}

// When no aggregate rows exist, sourceUpdatedAt ends up NOT NULL with a CURRENT_TIMESTAMP default.
TEST(Upgrade, AnEmptyOldAggregateTableGetsTheCurrentTimestampDefault) {
    StoreFileFixture fixture;
    fixture.inspect()->write([](Database& db) {
        buildOldFile(db);
        db.execute("DELETE FROM hourly_aggregates");
    });
    auto store = fixture.open();
    ASSERT_TRUE(store->isDatabaseAvailable());
    fixture.inspect()->read([](Database& db) {
        EXPECT_TRUE(describeColumns(db, "hourly_aggregates").contains("sourceUpdatedAt DATETIME NN =CURRENT_TIMESTAMP"));
    });
}

// Of the four settings rows, only uuid(40) has a sustained duration of 10, so one row holds
// 'popup' and three hold ''.
TEST(Upgrade, PresentationStyleAlreadyPresentIsLeftAsStored) {
    StoreFileFixture fixture;
    fixture.inspect()->write([](Database& db) {
        buildOldFile(db);
        db.execute("ALTER TABLE user_settings ADD COLUMN reminderPresentationStyle TEXT NOT NULL DEFAULT ''");
        db.execute("UPDATE user_settings SET reminderPresentationStyle = 'popup' WHERE reminderSustainedDurationSeconds = 10");
    });
    auto store = fixture.open();
    ASSERT_TRUE(store->isDatabaseAvailable());
    fixture.inspect()->read([](Database& db) {
        // The three empty values stay empty after the upgrade, so an existing presentation-style
        // column is not refilled.
        EXPECT_EQ(db.queryOne("SELECT count(*) AS n FROM user_settings WHERE reminderPresentationStyle = ''")->int64("n"), 3);
        EXPECT_EQ(db.queryOne("SELECT count(*) AS n FROM user_settings WHERE reminderPresentationStyle = 'popup'")->int64("n"), 1);
    });
}
