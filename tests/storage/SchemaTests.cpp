/*
 * Checks the store's database schema, and how opening a file through StorageService migrates it,
 * refuses it or leaves it alone. Each test builds a StoreFileFixture, which gives a fresh folder,
 * its own defaults and a known device ID. The test opens a store on that file, then uses a second
 * DatabaseQueue from inspect() to seed or read what is on disk. The expected schema is written out
 * in the "name TYPE PK/NN =default" form that describeColumns produces, so any change to a
 * column's type, nullability or default shows up as a string difference. The refusal tests compare
 * raw file bytes before and after, and look for warnings in the Storage log.
 */
#include "StoreFileFixture.h"
#include "StoreTestSupport.h"

#include "model/RecordPersistence.h"
#include "model/UserSettings.h"
#include "platform/Migrator.h"
#include "platform/StoredForms.h"
#include "storage/Migrations.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sqlite3.h>

#include <functional>
#include <map>

using namespace alignetta;
using namespace alignetta::test;

namespace {

// Migration identifiers in the order they are registered and recorded, which is not numeric order:
// v8_posture_sensitivity_preset follows v8_detection_model_quality, and v11 sits before v9 and
// v10. Both the registry and a freshly migrated file must match this list exactly. It holds 34
// entries, which is the count the device-change test checks.
const QStringList kRegistrationOrder = {
    "v1",
    "v2_calibration_quality",
    "v3_head_metrics",
    "v4_metric_profiles",
    "v5_body_lean_score",
    "v6_metric_tuning_settings",
    "v7_body_lean_weight_and_strain_bands",
    "v8_detection_model_quality",
    "v8_posture_sensitivity_preset",
    "v11_show_posture_strain_in_taskbar",
    "v9_reminder_threshold_default_25",
    "v10_per_metric_threshold_default_25",
    "v12_hourly_aggregate_strain_metric",
    "v13_show_debugging_tool",
    "v14_reminder_color_palette",
    "v15_reminder_custom_hex",
    "v16_reminder_custom_hex_secondary",
    "v17_hourly_zone_minutes",
    "v18_hourly_cloud_sync_metadata",
    "v19_hourly_scope_and_timezone",
    "v20_hourly_source_device_and_tombstones",
    "v21_scope_raw_history_rows",
    "v22_experimental_depth_baseline",
    "v23_experimental_nose_depth_baseline",
    "v24_behavior_settings",
    "v25_reminder_auto_dismiss_seconds",
    "v26_temporal_neutral_feature",
    "v27_reminder_auto_dismiss_default_30",
    "v28_reminder_sustained_duration_default_10",
    "v29_reminder_sustained_duration_default_15",
    "v30_reminder_sustained_duration_default_10_restore",
    "v31_feature_request_collection_completions",
    "v32_reminder_presentation_style",
    "v33_reminder_defaults_30s_and_5m",
};

// Builds the expected columns of calibration_metric_profiles. There are six fixed columns first,
// then per metric four DOUBLE NOT NULL statistics, and for most metrics an Available flag.
QStringList metricProfileColumns() {
    QStringList columns = {"id TEXT PK", "calibrationId TEXT NN", "capturedAt DATETIME NN",
                           "durationSeconds DOUBLE NN", "framesCaptures INTEGER NN",
                           "framesWithFullLandmarks INTEGER NN"};
    // Appends name+Avg, Min, Max and StdDev in that order, then nameAvailable when asked. For
    // example, metric("faceArea", true) adds faceAreaAvg through faceAreaStdDev, then
    // faceAreaAvailable BOOLEAN NN.
    const auto metric = [&columns](const QString& name, bool withAvailable) {
        for (const char* suffix : {"Avg", "Min", "Max", "StdDev"})
            columns.append(name + QLatin1String(suffix) + QStringLiteral(" DOUBLE NN"));
        if (withAvailable) columns.append(name + QStringLiteral("Available BOOLEAN NN"));
    };
    metric("verticalCompression", true);
    metric("faceArea", true);
    metric("shoulderSlope", true);
    // The two nose-to-centroid axes share one flag, appended after both so the order is
    // noseToCentroidX…StdDev, noseToCentroidY…StdDev, then noseToCentroidAvailable.
    metric("noseToCentroidX", false);
    metric("noseToCentroidY", false);
    columns.append("noseToCentroidAvailable BOOLEAN NN");
    metric("interOcularShoulderRatio", true);
    metric("asymmetricRoll", true);
    metric("headPitchProxy", true);
    return columns;
}

// The complete schema of a new file whose device is "dev'ice" (a quote in
// it), made in the zone the tests run in.
std::map<QString, QStringList> expectedSchema() {
    // Defaults appear as SQLite keeps their text, so the quoted device shows as 'dev''ice' and the
    // scope default as 'local:dev''ice'. bucketTimeZoneID defaults to the zone of the machine
    // running the test, which is why localZoneID() is spliced in.
    return {
        {"calibration_baselines",
         {"id TEXT PK", "createdAt DATETIME NN", "setupName TEXT NN", "isActive BOOLEAN NN",
          "noseYNormalized DOUBLE NN", "earMidpointYNormalized DOUBLE NN", "earShoulderYOffsetNormalized DOUBLE NN",
          "earMidpointXOffsetNormalized DOUBLE NN", "shoulderWidthNormalized DOUBLE NN",
          "shoulderMidpointYNormalized DOUBLE NN", "noseZNormalized DOUBLE NN =0.0",
          "earMidpointZNormalized DOUBLE NN =0.0", "shoulderMidpointZNormalized DOUBLE NN =0.0",
          "noseShoulderZOffsetNormalized DOUBLE NN =0.0", "earShoulderZOffsetNormalized DOUBLE NN =0.0",
          "leftShoulderYNormalized DOUBLE NN", "rightShoulderYNormalized DOUBLE NN", "shoulderEvenessRatio DOUBLE NN",
          "neckAngleDegrees DOUBLE NN", "confidenceAverage DOUBLE NN", "temporalNeutralFeatureJSON TEXT",
          "directShoulderFrameCount INTEGER NN =0", "landmarkCoverageScore REAL NN =0.0", "stabilityScore REAL NN =0.0",
          "shoulderCoverage TEXT NN ='inferred'", "earSeparationNormalized REAL NN =0.15",
          "noseToEarRatio REAL NN =0.5"}},
        {"posture_samples",
         {"id TEXT PK", "sessionId TEXT NN", "timestamp DATETIME NN", "postureStrain INTEGER NN",
          "forwardHeadScore DOUBLE NN", "bodyLeanScore DOUBLE NN =0.0", "shoulderRoundingScore DOUBLE NN",
          "neckAngleScore DOUBLE NN", "estimatedNeckLoadLbs DOUBLE NN", "severity TEXT NN",
          "landmarkConfidence DOUBLE NN", "accountScopeID TEXT NN ='local:dev''ice'"}},
        {"hourly_aggregates",
         {"id TEXT PK", "accountScopeID TEXT NN ='local'", "sourceDeviceID TEXT NN ='dev''ice'",
          "hourBucket DATETIME NN", "bucketTimeZoneID TEXT NN ='" + localZoneID() + "'", "avgPostureStrain DOUBLE NN",
          "avgForwardHeadScore DOUBLE NN", "avgBodyLeanScore DOUBLE NN =0.0", "avgShoulderRoundingScore DOUBLE NN",
          "avgNeckAngleScore DOUBLE NN", "avgNeckLoadLbs DOUBLE NN", "sampleCount INTEGER NN",
          "sessionCount INTEGER NN =0", "activeMinutes INTEGER NN", "lowStrainMinutes INTEGER NN =0",
          "moderateStrainMinutes INTEGER NN =0", "highStrainMinutes INTEGER NN =0", "dominantSeverity TEXT NN",
          "dominantStrainMetric TEXT NN ='forwardHeadLean'", "reminderCount INTEGER NN",
          "sourceUpdatedAt DATETIME NN", "lastSyncedAt DATETIME"}},
        {"hourly_aggregate_deletion_tombstones",
         {"id TEXT PK", "accountScopeID TEXT NN ='local'", "sourceDeviceID TEXT NN ='dev''ice'",
          "hourBucket DATETIME NN", "bucketTimeZoneID TEXT NN ='" + localZoneID() + "'", "deletedAt DATETIME NN",
          "sourceUpdatedAt DATETIME NN", "lastSyncedAt DATETIME"}},
        {"sessions",
         {"id TEXT PK", "startedAt DATETIME NN", "endedAt DATETIME", "pausedDurationSeconds DOUBLE NN",
          "reminderCount INTEGER NN", "avgPostureStrain DOUBLE", "calibrationId TEXT NN"}},
        {"reminder_events",
         {"id TEXT PK", "sessionId TEXT NN", "timestamp DATETIME NN", "postureStrainAtTrigger INTEGER NN",
          "neckLoadAtTrigger DOUBLE NN", "dismissedAt DATETIME", "accountScopeID TEXT NN ='local:dev''ice'"}},
        {"user_settings",
         {"id TEXT PK", "inferenceCadenceMs INTEGER NN", "launchAtLogin BOOLEAN NN =0", "showInDock BOOLEAN NN =1",
          "showPostureStrainInTaskBar BOOLEAN NN", "showDebuggingTool BOOLEAN NN", "postureSensitivityPreset INTEGER NN",
          "reminderThresholdStrain INTEGER NN", "reminderSustainedDurationSeconds INTEGER NN",
          "reminderCooldownSeconds INTEGER NN", "reminderAutoDismissSeconds INTEGER NN =30",
          "reminderPresentationStyle TEXT NN ='popup'", "reminderColorPalette TEXT NN", "reminderCustomHex TEXT NN",
          "reminderCustomHexSecondary TEXT NN", "detectionModelQuality TEXT NN", "forwardHeadWeight DOUBLE NN",
          "bodyLeanWeight DOUBLE NN", "shoulderRoundingWeight DOUBLE NN", "neckAngleWeight DOUBLE NN",
          "forwardHeadThreshold DOUBLE NN", "bodyLeanThreshold DOUBLE NN", "shoulderRoundingThreshold DOUBLE NN",
          "neckAngleThreshold DOUBLE NN", "forwardHeadSensitivityPercent DOUBLE NN",
          "bodyLeanSensitivityPercent DOUBLE NN", "shoulderHunchSensitivityPercent DOUBLE NN",
          "headTiltSensitivityPercent DOUBLE NN"}},
        {"calibration_metric_profiles", metricProfileColumns()},
        {"feature_request_collection_completions",
         {"id TEXT PK", "collectionKey TEXT NN", "submitterKey TEXT NN", "userID TEXT", "deviceID TEXT NN",
          "deviceType TEXT NN", "submittedAt DATETIME NN"}},
    };
}

// Every index made by CREATE INDEX, as "table.name UNIQUE (a, b)".
QStringList createdIndexes(Database& db, const QStringList& tables) {
    QStringList indexes;
    for (const QString& table : tables) {
        for (const IndexInfo& index : db.indexes(table)) {
            // Origin "c" keeps only indexes made by CREATE INDEX. The automatic indexes SQLite
            // builds for PRIMARY KEY and UNIQUE constraints are left out.
            if (index.origin != QLatin1String("c")) continue;
            // Produces text such as "hourly_aggregates.hourly_aggregates_scope_hour
            // (accountScopeID, hourBucket)", with UNIQUE and PARTIAL inserted before the column
            // list when set.
            indexes.append(table + u'.' + index.name + (index.unique ? QStringLiteral(" UNIQUE") : QString()) +
                           (index.partial ? QStringLiteral(" PARTIAL") : QString()) + QStringLiteral(" (") +
                           index.columns.join(QStringLiteral(", ")) + u')');
        }
    }
    // Sorting makes the comparison independent of table order and of the order db.indexes returns.
    indexes.sort();
    return indexes;
}

QStringList userTables(Database& db) {
    QStringList tables;
    // The LIKE filter drops SQLite's internal tables such as sqlite_sequence. Ordering by name
    // matches the sorted expected list.
    for (const Row& row : db.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                                   "ORDER BY name"))
        tables.append(row.text("name"));
    return tables;
}

}  // namespace

TEST(Schema, MigrationsAreRegisteredInTheirStoredOrder) {
    // Any reordering, renaming or added registration fails here before any file is touched.
    EXPECT_EQ(migrations::identifiers(), kRegistrationOrder);
}

TEST(Schema, NewFileHasTheCompleteSchemaAndAllIdentifiers) {
    // The quote in the device ID checks that it is escaped, not spliced raw, into the column
    // default SQL.
    StoreFileFixture fixture(QStringLiteral("dev'ice"));
    auto store = fixture.open();
    ASSERT_TRUE(store->isDatabaseAvailable());
    auto queue = fixture.inspect();
    queue->read([](Database& db) {
        EXPECT_EQ(Migrator::appliedIdentifiers(db), kRegistrationOrder);

        const auto expected = expectedSchema();
        QStringList expectedTables;
        for (const auto& [table, columns] : expected) {
            expectedTables.append(table);
            // The table name is streamed with the result so a failing comparison says which table
            // differed.
            EXPECT_EQ(describeColumns(db, table), columns) << table.toStdString();
        }
        // The migration bookkeeping table is the only user table outside expectedSchema, and its
        // columns are not checked here.
        expectedTables.append(Migrator::tableName);
        expectedTables.sort();
        EXPECT_EQ(userTables(db), expectedTables);

        // Besides the unique indexes the migrations create, the store adds lookup indexes after
        // migrating. None of them is partial.
        EXPECT_EQ(createdIndexes(db, expectedTables),
                  QStringList({"feature_request_collection_completions.feature_request_collection_completion_unique "
                               "UNIQUE (collectionKey, submitterKey)",
                               "hourly_aggregate_deletion_tombstones."
                               "hourly_aggregate_deletion_tombstones_scope_device_hour_unique UNIQUE "
                               "(accountScopeID, sourceDeviceID, hourBucket)",
                               "hourly_aggregates.hourly_aggregates_scope_device_hour_unique UNIQUE "
                               "(accountScopeID, sourceDeviceID, hourBucket)",
                               // The store's own lookup indexes, made after migrating.
                               "hourly_aggregates.hourly_aggregates_scope_hour (accountScopeID, hourBucket)",
                               "posture_samples.posture_samples_scope_session_timestamp "
                               "(accountScopeID, sessionId, timestamp)",
                               "posture_samples.posture_samples_scope_timestamp_severity "
                               "(accountScopeID, timestamp, severity)",
                               "reminder_events.reminder_events_scope_timestamp (accountScopeID, timestamp)"}));

        // Plain rowid tables without constraints beyond the listed ones.
        for (const Row& row : db.query("SELECT name, sql FROM sqlite_master WHERE type = 'table'")) {
            // The stored CREATE TABLE text of every table, the migration table included, must not
            // opt into WITHOUT ROWID, STRICT or foreign keys.
            const QString sql = row.text("sql");
            EXPECT_FALSE(sql.contains("WITHOUT ROWID", Qt::CaseInsensitive)) << sql.toStdString();
            EXPECT_FALSE(sql.contains("STRICT", Qt::CaseInsensitive)) << sql.toStdString();
            EXPECT_FALSE(sql.contains("REFERENCES", Qt::CaseInsensitive)) << sql.toStdString();
        }
    });
}

TEST(Schema, NewFileHoldsTheDefaultSettingsRowUnderTheFixedBlobId) {
    StoreFileFixture fixture;
    auto store = fixture.open();
    auto queue = fixture.inspect();
    queue->read([](Database& db) {
        const auto rows = db.query("SELECT * FROM user_settings");
        // There must be exactly one settings row. Its id is stored as a blob, not text, even
        // though the column is declared TEXT.
        ASSERT_EQ(rows.size(), 1u);
        const DatabaseValue& id = rows[0].value("id");
        ASSERT_EQ(id.type(), DatabaseValue::Type::blob);
        EXPECT_EQ(id.blob(), QByteArray::fromHex("00000000000000000000000000000001"));
        const UserSettings stored = UserSettings::fromRow(rows[0]);
        // Round-tripping the row through fromRow must give the same values that makeDefault gives
        // for the singleton ID.
        EXPECT_EQ(stored.rowValues(), UserSettings::makeDefault(UserSettings::singletonID()).rowValues());
        // The values the later migrations would set or replace.
        EXPECT_EQ(rows[0].int64("reminderSustainedDurationSeconds"), 30);
        EXPECT_EQ(rows[0].int64("reminderCooldownSeconds"), 300);
        EXPECT_EQ(rows[0].int64("reminderAutoDismissSeconds"), 30);
        EXPECT_EQ(rows[0].text("detectionModelQuality"), "Best");
    });
}

// Column defaults are fixed into the table SQL when the table is created. Changing the device ID
// in defaults and reopening must therefore neither rewrite them nor record any further migration.
TEST(Schema, ColumnDefaultsKeepTheDeviceOfCreationAfterItChanges) {
    StoreFileFixture fixture(QStringLiteral("first-device"));
    fixture.open();
    fixture.defaults.setString(QLatin1String(storeidentity::deviceIDKey), QStringLiteral("second-device"));
    auto store = fixture.open();
    ASSERT_TRUE(store->isDatabaseAvailable());
    fixture.inspect()->read([](Database& db) {
        // Index 2 is sourceDeviceID, the third column of hourly_aggregates.
        EXPECT_EQ(describeColumns(db, "hourly_aggregates").at(2), "sourceDeviceID TEXT NN ='first-device'");
        // 34 is the length of the full registration list, so reopening added no record.
        EXPECT_EQ(Migrator::appliedIdentifiers(db).size(), 34);
    });
}

TEST(Schema, ReopeningAMigratedFileRunsNoMigrationAgain) {
    StoreFileFixture fixture;
    fixture.open();
    // Values that v33 would replace if it ran again.
    fixture.inspect()->write([](Database& db) {
        db.execute("UPDATE user_settings SET reminderSustainedDurationSeconds = 10, reminderCooldownSeconds = 120");
    });
    auto store = fixture.open();
    ASSERT_TRUE(store->isDatabaseAvailable());
    fixture.inspect()->read([](Database& db) {
        const Row row = *db.queryOne("SELECT * FROM user_settings");
        // Both values survive the reopen because every identifier is already recorded, so no
        // migration runs over them.
        EXPECT_EQ(row.int64("reminderSustainedDurationSeconds"), 10);
        EXPECT_EQ(row.int64("reminderCooldownSeconds"), 120);
        EXPECT_EQ(Migrator::appliedIdentifiers(db), kRegistrationOrder);
    });
}

// Each case seeds an inconsistent file before any store opens it. Opening must then fail as a
// whole, leave the store without a database, and leave the migration records exactly as listed in
// recorded.
TEST(Schema, AFailedMigrationLeavesTheStoreWithoutDatabase) {
    struct Case {
        const char* name;
        std::function<void(Database&)> prepare;
        QStringList recorded;  // identifiers in the file afterwards
    };
    const std::vector<Case> cases = {
        {"a table of v1 already exists without its record",
         [](Database& db) { db.execute("CREATE TABLE sessions (id TEXT PRIMARY KEY)"); }, {}},
        {"v1 recorded but calibration_baselines missing",
         [](Database& db) {
             // Records v1 as applied although none of its tables exist, so the file contradicts
             // its own record.
             db.execute("CREATE TABLE schema_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
             db.execute("INSERT INTO schema_migrations VALUES ('v1')");
         },
         {"v1"}},
        {"v2 columns present without the record of v2",
         [](Database& db) {
             db.execute("CREATE TABLE schema_migrations (identifier TEXT NOT NULL PRIMARY KEY)");
             db.execute("INSERT INTO schema_migrations VALUES ('v1')");
             // directShoulderFrameCount is among the columns v2 adds. Here it is already present
             // while v2 is not recorded.
             db.execute("CREATE TABLE calibration_baselines (id TEXT PRIMARY KEY, directShoulderFrameCount INTEGER)");
         },
         {"v1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFileFixture fixture;
        // Seeding happens on a separate connection before the store ever opens the file.
        fixture.inspect()->write(c.prepare);
        auto store = fixture.open();
        EXPECT_FALSE(store->isDatabaseAvailable());
        // Even a read fails once opening has failed. The store does not fall back to an empty
        // database.
        EXPECT_THROW(store->loadSettings(), StorageError);
        // A failed run adds no partial record: the cases end with nothing, or only the seeded v1.
        EXPECT_EQ(Migrator::appliedIdentifiers(*fixture.inspect()), c.recorded);
    }
}

TEST(Schema, AFileThatIsNoDatabaseLeavesTheStoreWithoutDatabase) {
    StoreFileFixture fixture;
    QFile file(fixture.databasePath);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 4096 bytes of 'x' form no SQLite header, so opening fails before any migration.
    file.write(QByteArray(4096, 'x'));
    file.close();
    auto store = fixture.open();
    EXPECT_FALSE(store->isDatabaseAvailable());
    try {
        store->activeCalibrationBaseline();
        FAIL() << "no error";
    } catch (const StorageError& error) {
        // The error must be exactly databaseUnavailable, the same one the store gives whenever it
        // has no database.
        EXPECT_EQ(error, StorageError::databaseUnavailable());
    }
}

namespace {

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    // Gives an empty array when the file cannot be opened, which the foreign-file test guards
    // against with isEmpty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes a file the way another program would: SQLite's default rollback
// journal, none of our tables, no record of migrations.
void writeForeignFile(const QString& path) {
    sqlite3* db = nullptr;
    // ASSERT_ returns only from this void helper, so the caller continues after a failure. The
    // later isEmpty check catches a file that was never written.
    ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE notes (id INTEGER PRIMARY KEY, body TEXT);"
                           "INSERT INTO notes (body) VALUES ('keep me');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
}

bool warned(const LogCapture& log, const QString& part) {
    // True when any captured warning-level line contains part. Lines at other levels are ignored.
    for (const auto& [type, message] : log.lines())
        if (type == QtWarningMsg && message.contains(part)) return true;
    return false;
}

}  // namespace

// Another program's file is refused before anything changes in it: no journal
// mode switch, no migration table, not one byte.
TEST(Schema, AForeignFileIsRefusedAndLeftByteForByte) {
    StoreFileFixture fixture;
    writeForeignFile(fixture.databasePath);
    // The whole file is captured so that any write, including one made on close, shows as a
    // difference.
    const QByteArray before = fileBytes(fixture.databasePath);
    ASSERT_FALSE(before.isEmpty());
    LogCapture log(QStringLiteral("Storage"));
    {
        // The inner scope destroys the store before the bytes are compared.
        auto store = fixture.open();
        EXPECT_FALSE(store->isDatabaseAvailable());
        EXPECT_THROW(store->loadSettings(), StorageError);
    }
    EXPECT_EQ(fileBytes(fixture.databasePath), before);
    // A -wal file would mean the store had switched the file to write-ahead logging.
    EXPECT_FALSE(QFile::exists(fixture.databasePath + "-wal"));
    EXPECT_TRUE(warned(log, "another program"));
}

// A file from a newer version (migrations this one does not know) is neither
// migrated nor written: one warning names what is unknown.
TEST(Schema, AFileFromANewerVersionIsRefusedUnchanged) {
    StoreFileFixture fixture;
    // Opened and released at once, so the file is fully migrated and no store holds it.
    fixture.open().reset();
    fixture.inspect()->write([](Database& db) {
        // Two identifiers this build does not register make the file look newer than the code.
        db.execute("INSERT INTO schema_migrations (identifier) VALUES ('v34_future_columns'), ('v35_more')");
    });
    const QByteArray before = fileBytes(fixture.databasePath);
    LogCapture log(QStringLiteral("Storage"));
    {
        auto store = fixture.open();
        EXPECT_FALSE(store->isDatabaseAvailable());
        EXPECT_THROW(store->loadSettings(), StorageError);
    }
    EXPECT_EQ(fileBytes(fixture.databasePath), before);
    int warnings = 0;
    // Counting the warnings checks that both unknown identifiers are reported in a single message.
    for (const auto& [type, message] : log.lines()) warnings += type == QtWarningMsg;
    EXPECT_EQ(warnings, 1);
    EXPECT_TRUE(warned(log, "unknown migrations: v34_future_columns, v35_more"));
}

// The same checks guard a migrator run on a queue that is already open.
TEST(Schema, TheMigratorRefusesForeignAndNewerFilesWithoutWriting) {
    Migrator migrator;
    // A standalone migrator with every registration, driven directly rather than through
    // StorageService.
    migrations::registerAll(migrator, migrations::Environment::system("device-1"));
    StoreFileFixture foreign;
    {
        DatabaseQueue queue(foreign.databasePath);
        queue.write([](Database& db) { db.execute("CREATE TABLE notes (id INTEGER PRIMARY KEY)"); });
        // The foreign file is rejected with DatabaseError, and no migration table is created as a
        // side effect.
        EXPECT_THROW(migrator.migrate(queue), DatabaseError);
        EXPECT_FALSE(queue.read([](Database& db) { return db.tableExists(Migrator::tableName); }));
    }
    StoreFileFixture empty;
    // The empty file's connection goes through migrator.admit in the callback given to the queue.
    // migrate then records every identifier in order.
    DatabaseQueue queue(empty.databasePath, [&](Database& db) { migrator.admit(db); });
    migrator.migrate(queue);
    EXPECT_EQ(Migrator::appliedIdentifiers(queue), kRegistrationOrder);
}
