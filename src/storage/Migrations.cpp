/*
 * Builds the schema as an ordered list of named steps. v1 creates every table in its newest shape
 * and inserts the default settings row. Later steps add columns, backfill values and replace
 * indexes in files that an earlier schema created. Steps that need the device, time zone,
 * presentation style or clock read them through an Environment that the step lambdas capture.
 * steps() builds the list; registerAll passes it to the Migrator in order, and identifiers()
 * builds it once only to read its names. Most additions go through addIfMissing, so on a file that
 * v1 created they are skipped, but their UPDATE statements still run.
 */
#include "storage/Migrations.h"

#include "model/RecordPersistence.h"
#include "model/UserSettings.h"
#include "platform/Database.h"
#include "platform/Migrator.h"
#include "platform/StoredForms.h"
#include "storage/StoreIdentity.h"

#include <vector>

namespace alignetta::migrations {

namespace {

constexpr auto pk = ColumnConstraint::primaryKey;
constexpr auto nn = ColumnConstraint::notNull;
// Type names as they are written into column definitions; ALTER clauses below spell their own
// types, such as REAL.
const QString kText = QStringLiteral("TEXT");
const QString kInteger = QStringLiteral("INTEGER");
const QString kDouble = QStringLiteral("DOUBLE");
const QString kBoolean = QStringLiteral("BOOLEAN");
const QString kDatetime = QStringLiteral("DATETIME");

// v1 creates these tables and later steps alter them by the same names, so a changed name would
// point those steps at a table that does not exist.
const QString kCalibrationBaselines = QStringLiteral("calibration_baselines");
const QString kPostureSamples = QStringLiteral("posture_samples");
const QString kHourlyAggregates = QStringLiteral("hourly_aggregates");
const QString kTombstones = QStringLiteral("hourly_aggregate_deletion_tombstones");
const QString kSessions = QStringLiteral("sessions");
const QString kReminderEvents = QStringLiteral("reminder_events");
const QString kUserSettings = QStringLiteral("user_settings");
const QString kMetricProfiles = QStringLiteral("calibration_metric_profiles");
const QString kCompletions = QStringLiteral("feature_request_collection_completions");

// kAggregateIndex is created by v1 through createIndex and again by kCreateAggregateIndex with IF
// NOT EXISTS; because the name is shared, the second one is skipped on files that v1 created.
const QString kAggregateIndex = QStringLiteral("hourly_aggregates_scope_device_hour_unique");
const QString kTombstoneIndex = QStringLiteral("hourly_aggregate_deletion_tombstones_scope_device_hour_unique");
const QString kCompletionIndex = QStringLiteral("feature_request_collection_completion_unique");

// Values that migrations write into statement text (column defaults cannot
// be bound) go in as quoted literals, so no stored text can change a statement.
QString literal(const QString& text) { return DatabaseValue(text).sqlLiteral(); }

// Shared by v1 (ifNotExists false, fresh file) and v20 (true, because a file v1 created already
// has the table). The device and time zone defaults are fixed into the DDL when the migration
// runs.
TableDefinition tombstoneTable(const Environment& environment, const QString& deviceID, bool ifNotExists) {
    TableDefinition table(kTombstones);
    table.ifNotExists(ifNotExists)
        .column("id", kText, pk)
        .column("accountScopeID", kText, nn, DatabaseValue("local"))
        .column("sourceDeviceID", kText, nn, DatabaseValue(deviceID))
        .column("hourBucket", kDatetime, nn)
        .column("bucketTimeZoneID", kText, nn, DatabaseValue(environment.timeZoneID()))
        .column("deletedAt", kDatetime, nn)
        .column("sourceUpdatedAt", kDatetime, nn)
        .column("lastSyncedAt", kDatetime);
    return table;
}

// ---- v1 -----------------------------------------------------------------

void v1(Database& db, const Environment& environment) {
    // The Z columns carry DEFAULT 0.0 to match what v22 and v23 add to older files; since v1
    // already has them, those two steps skip them on fresh files.
    TableDefinition baselines(kCalibrationBaselines);
    baselines.column("id", kText, pk).column("createdAt", kDatetime, nn).column("setupName", kText, nn)
        .column("isActive", kBoolean, nn);
    for (const char* name : {"noseYNormalized", "earMidpointYNormalized", "earShoulderYOffsetNormalized",
                             "earMidpointXOffsetNormalized", "shoulderWidthNormalized", "shoulderMidpointYNormalized"})
        baselines.column(name, kDouble, nn);
    for (const char* name : {"noseZNormalized", "earMidpointZNormalized", "shoulderMidpointZNormalized",
                             "noseShoulderZOffsetNormalized", "earShoulderZOffsetNormalized"})
        baselines.column(name, kDouble, nn, DatabaseValue(0.0));
    for (const char* name : {"leftShoulderYNormalized", "rightShoulderYNormalized", "shoulderEvenessRatio",
                             "neckAngleDegrees", "confidenceAverage"})
        baselines.column(name, kDouble, nn);
    // Nullable, unlike the rest; v26 adds the same nullable column to older files.
    baselines.column("temporalNeutralFeatureJSON", kText);
    db.create(baselines);

    // No accountScopeID here: v21 adds it to this table and reminder_events with a scope derived
    // from the device ID.
    TableDefinition samples(kPostureSamples);
    samples.column("id", kText, pk).column("sessionId", kText, nn).column("timestamp", kDatetime, nn)
        .column("postureStrain", kInteger, nn).column("forwardHeadScore", kDouble, nn)
        .column("bodyLeanScore", kDouble, nn, DatabaseValue(0.0)).column("shoulderRoundingScore", kDouble, nn)
        .column("neckAngleScore", kDouble, nn).column("estimatedNeckLoadLbs", kDouble, nn)
        .column("severity", kText, nn).column("landmarkConfidence", kDouble, nn);
    db.create(samples);

    // Holds every column that v12 and v17 to v20 add, so on a fresh file those steps only run
    // their UPDATEs. Fresh rows default accountScopeID to 'local', while v19 gives upgraded rows
    // 'legacy-local'.
    TableDefinition aggregates(kHourlyAggregates);
    aggregates.column("id", kText, pk)
        .column("accountScopeID", kText, nn, DatabaseValue("local"))
        .column("sourceDeviceID", kText, nn, DatabaseValue(environment.deviceID))
        .column("hourBucket", kDatetime, nn)
        .column("bucketTimeZoneID", kText, nn, DatabaseValue(environment.timeZoneID()))
        .column("avgPostureStrain", kDouble, nn)
        .column("avgForwardHeadScore", kDouble, nn)
        .column("avgBodyLeanScore", kDouble, nn, DatabaseValue(0.0))
        .column("avgShoulderRoundingScore", kDouble, nn)
        .column("avgNeckAngleScore", kDouble, nn)
        .column("avgNeckLoadLbs", kDouble, nn)
        .column("sampleCount", kInteger, nn)
        .column("sessionCount", kInteger, nn, DatabaseValue(0))
        .column("activeMinutes", kInteger, nn)
        .column("lowStrainMinutes", kInteger, nn, DatabaseValue(0))
        .column("moderateStrainMinutes", kInteger, nn, DatabaseValue(0))
        .column("highStrainMinutes", kInteger, nn, DatabaseValue(0))
        .column("dominantSeverity", kText, nn)
        .column("dominantStrainMetric", kText, nn, DatabaseValue(StrainMetricType(StrainMetricType::forwardHeadLean).rawValue()))
        .column("reminderCount", kInteger, nn)
        .column("sourceUpdatedAt", kDatetime, nn)
        .column("lastSyncedAt", kDatetime);
    db.create(aggregates);
    // Keyed on scope, device and hour, the same columns as the unique index that v19 and v20
    // create by statement; the tombstone index reuses the list.
    const QStringList scopeDeviceHour = {"accountScopeID", "sourceDeviceID", "hourBucket"};
    db.createIndex(kAggregateIndex, kHourlyAggregates, scopeDeviceHour, true);

    db.create(tombstoneTable(environment, environment.deviceID, false));
    db.createIndex(kTombstoneIndex, kTombstones, scopeDeviceHour, true);

    TableDefinition sessions(kSessions);
    sessions.column("id", kText, pk).column("startedAt", kDatetime, nn).column("endedAt", kDatetime)
        .column("pausedDurationSeconds", kDouble, nn).column("reminderCount", kInteger, nn)
        .column("avgPostureStrain", kDouble).column("calibrationId", kText, nn);
    db.create(sessions);

    TableDefinition reminders(kReminderEvents);
    reminders.column("id", kText, pk).column("sessionId", kText, nn).column("timestamp", kDatetime, nn)
        .column("postureStrainAtTrigger", kInteger, nn).column("neckLoadAtTrigger", kDouble, nn)
        .column("dismissedAt", kDatetime);
    db.create(reminders);

    // One screen test decides both the column default and the inserted row.
    const ReminderPresentationStyle style = environment.defaultReminderPresentationStyle();
    // Every column that v6 to v16, v24, v25 and v32 add is already here, so those steps add
    // nothing on a fresh file. The unconditional updates in v7, v8, v9 and v10 still rewrite the
    // row inserted below when they run after v1.
    TableDefinition settings(kUserSettings);
    settings.column("id", kText, pk)
        .column("inferenceCadenceMs", kInteger, nn)
        .column("launchAtLogin", kBoolean, nn, DatabaseValue(false))
        .column("showInDock", kBoolean, nn, DatabaseValue(true))
        .column("showPostureStrainInTaskBar", kBoolean, nn)
        .column("showDebuggingTool", kBoolean, nn)
        .column("postureSensitivityPreset", kInteger, nn)
        .column("reminderThresholdStrain", kInteger, nn)
        .column("reminderSustainedDurationSeconds", kInteger, nn)
        .column("reminderCooldownSeconds", kInteger, nn)
        .column("reminderAutoDismissSeconds", kInteger, nn, DatabaseValue(30))
        .column("reminderPresentationStyle", kText, nn, DatabaseValue(style.rawValue()))
        .column("reminderColorPalette", kText, nn)
        .column("reminderCustomHex", kText, nn)
        .column("reminderCustomHexSecondary", kText, nn)
        .column("detectionModelQuality", kText, nn);
    for (const char* name : {"forwardHeadWeight", "bodyLeanWeight", "shoulderRoundingWeight", "neckAngleWeight",
                             "forwardHeadThreshold", "bodyLeanThreshold", "shoulderRoundingThreshold",
                             "neckAngleThreshold", "forwardHeadSensitivityPercent", "bodyLeanSensitivityPercent",
                             "shoulderHunchSensitivityPercent", "headTiltSensitivityPercent"})
        settings.column(name, kDouble, nn);
    db.create(settings);

    // The singleton ID is the row that updateSettingsRow targets later.
    UserSettings defaults = UserSettings::makeDefault(UserSettings::singletonID());
    defaults.reminderPresentationStyle = style;
    insertRecord(db, defaults);
}

// The statistics lambda adds Avg, Min, Max and StdDev columns for a metric, plus a Metric
// Available flag when asked. For example, "faceArea" gives faceAreaAvg, faceAreaMin, faceAreaMax,
// faceAreaStdDev and faceAreaAvailable. The X and Y nose-to-centroid metrics share the single
// noseToCentroidAvailable column added after both.
void v4(Database& db) {
    TableDefinition profiles(kMetricProfiles);
    profiles.column("id", kText, pk).column("calibrationId", kText, nn).column("capturedAt", kDatetime, nn)
        .column("durationSeconds", kDouble, nn).column("framesCaptures", kInteger, nn)
        .column("framesWithFullLandmarks", kInteger, nn);
    const auto statistics = [&profiles](const QString& metric, bool withAvailable) {
        for (const char* suffix : {"Avg", "Min", "Max", "StdDev"}) profiles.column(metric + QLatin1String(suffix), kDouble, nn);
        if (withAvailable) profiles.column(metric + QStringLiteral("Available"), kBoolean, nn);
    };
    statistics(QStringLiteral("verticalCompression"), true);
    statistics(QStringLiteral("faceArea"), true);
    statistics(QStringLiteral("shoulderSlope"), true);
    statistics(QStringLiteral("noseToCentroidX"), false);
    statistics(QStringLiteral("noseToCentroidY"), false);
    profiles.column("noseToCentroidAvailable", kBoolean, nn);
    statistics(QStringLiteral("interOcularShoulderRatio"), true);
    statistics(QStringLiteral("asymmetricRoll"), true);
    statistics(QStringLiteral("headPitchProxy"), true);
    db.create(profiles);
}

// ---- column additions ---------------------------------------------------

struct AddColumn {
    // Used only for the existence check in addIfMissing.
    QString name;
    QString clause;  // appended to "ALTER TABLE <table>", begins with a space
};

// The table name is concatenated unquoted; callers pass the table constants above.
void alterTable(Database& db, const QString& table, const QString& clause) {
    db.execute(QStringLiteral("ALTER TABLE ") + table + clause);
}

// Runs no existence check, so it suits only columns v1 never creates (v2 and v3); a column already
// present would make the ALTER statement fail.
void addAlways(Database& db, const QString& table, const std::vector<AddColumn>& columns) {
    for (const AddColumn& column : columns) alterTable(db, table, column.clause);
}

// Reads the column list once ("no such table" when the table is missing),
// then adds each column whose exact name is not in it.
void addIfMissing(Database& db, const QString& table, const std::vector<AddColumn>& columns) {
    const QStringList existing = db.columnNames(table);
    for (const AddColumn& column : columns) {
        if (!existing.contains(column.name, Qt::CaseSensitive)) alterTable(db, table, column.clause);
    }
}

// For example, add("x", "INTEGER NOT NULL DEFAULT 0") gives name "x" and clause " ADD COLUMN x
// INTEGER NOT NULL DEFAULT 0". The name goes in unquoted, so it must be a plain identifier.
AddColumn add(const char* name, const QString& definition) {
    return {QLatin1String(name), QStringLiteral(" ADD COLUMN ") + QLatin1String(name) + u' ' + definition};
}

// The stored text of a metric, used as a column default and as CASE results in v12.
QString raw(StrainMetricType metric) { return metric.rawValue(); }

// Assignments start with "\nSET"; the bound ID limits the update to the singleton settings row.
void updateSettingsRow(Database& db, const QString& assignments) {
    db.execute(QStringLiteral("UPDATE ") + kUserSettings + assignments + QStringLiteral("\nWHERE id = ?"),
               {DatabaseValue(UserSettings::singletonID())});
}

// ---- hourly aggregates ----------------------------------------------------

void v12(Database& db) {
    // Adds the two columns where missing, then recomputes dominantStrainMetric on every row. The
    // largest average wins, and ties go to neck angle (headTilt), then shoulder rounding, then
    // body lean, then forward head. For example, forward 40, lean 40, shoulder 30 and neck 20 fail
    // the first two WHEN tests, pass 40 >= 40 in the third, and give bodyLean.
    addIfMissing(db, kHourlyAggregates,
                 {add("avgBodyLeanScore", QStringLiteral("REAL NOT NULL DEFAULT 0.0")),
                  add("dominantStrainMetric",
                      QStringLiteral("TEXT NOT NULL DEFAULT ") + literal(raw(StrainMetricType::forwardHeadLean)))});
    db.execute(QStringLiteral("UPDATE ") + kHourlyAggregates + QStringLiteral(
        "\nSET dominantStrainMetric = CASE\n"
        "    WHEN avgNeckAngleScore >= avgForwardHeadScore\n"
        "         AND avgNeckAngleScore >= avgBodyLeanScore\n"
        "         AND avgNeckAngleScore >= avgShoulderRoundingScore THEN %1\n"
        "    WHEN avgShoulderRoundingScore >= avgForwardHeadScore\n"
        "         AND avgShoulderRoundingScore >= avgBodyLeanScore THEN %2\n"
        "    WHEN avgBodyLeanScore >= avgForwardHeadScore THEN %3\n"
        "    ELSE %4\n"
        "END").arg(literal(raw(StrainMetricType::headTilt)), literal(raw(StrainMetricType::shoulderHunch)),
                   literal(raw(StrainMetricType::bodyLean)), literal(raw(StrainMetricType::forwardHeadLean))));
}

// Backfills the band minutes only for rows that have active minutes but all three bands at zero,
// moving all active minutes into the band named by dominantSeverity. For example, activeMinutes 42
// with 'yellow' gives moderate 42 and low and high 0. Rows already split are untouched, and a
// severity other than the three named leaves zeros.
void v17(Database& db) {
    addIfMissing(db, kHourlyAggregates,
                 {add("lowStrainMinutes", QStringLiteral("INTEGER NOT NULL DEFAULT 0")),
                  add("moderateStrainMinutes", QStringLiteral("INTEGER NOT NULL DEFAULT 0")),
                  add("highStrainMinutes", QStringLiteral("INTEGER NOT NULL DEFAULT 0"))});
    db.execute(QStringLiteral("UPDATE ") + kHourlyAggregates + QStringLiteral(
        "\nSET lowStrainMinutes = CASE WHEN dominantSeverity = 'green' THEN activeMinutes ELSE lowStrainMinutes END,\n"
        "    moderateStrainMinutes = CASE WHEN dominantSeverity = 'yellow' THEN activeMinutes ELSE moderateStrainMinutes END,\n"
        "    highStrainMinutes = CASE WHEN dominantSeverity = 'red' THEN activeMinutes ELSE highStrainMinutes END\n"
        "WHERE lowStrainMinutes = 0\n"
        "  AND moderateStrainMinutes = 0\n"
        "  AND highStrainMinutes = 0\n"
        "  AND activeMinutes > 0"));
}

void v18(Database& db, const Environment& environment) {
    // The column list is read once, before any addition below.
    const QStringList existing = db.columnNames(kHourlyAggregates);
    if (!existing.contains(QStringLiteral("sessionCount")))
        alterTable(db, kHourlyAggregates, QStringLiteral(" ADD COLUMN sessionCount INTEGER NOT NULL DEFAULT 0"));
    if (!existing.contains(QStringLiteral("sourceUpdatedAt"))) {
        // SQLite refuses a CURRENT_TIMESTAMP default when the table holds
        // rows; an old file with rows gets the migration's time as a constant
        // instead, which is what CURRENT_TIMESTAMP would have given them.
        const bool hasRows = db.queryOne(QStringLiteral("SELECT 1 FROM ") + kHourlyAggregates + QStringLiteral(" LIMIT 1"))
                                 .has_value();
        // A fixed date text of the migration's clock, quoted by literal.
        const QString defaultValue =
            hasRows ? literal(stored::dateText(environment.now())) : QStringLiteral("CURRENT_TIMESTAMP");
        alterTable(db, kHourlyAggregates,
                   QStringLiteral(" ADD COLUMN sourceUpdatedAt DATETIME NOT NULL DEFAULT ") + defaultValue);
    }
    if (!existing.contains(QStringLiteral("lastSyncedAt")))
        alterTable(db, kHourlyAggregates, QStringLiteral(" ADD COLUMN lastSyncedAt DATETIME"));
    // For every row, a row with samples but no recorded session counts as one session; for
    // example, sampleCount 12 and sessionCount 0 become 1, while a row with sampleCount 0 keeps 0.
    db.execute(QStringLiteral("UPDATE ") + kHourlyAggregates +
               QStringLiteral("\nSET sessionCount = CASE WHEN sampleCount > 0 AND sessionCount = 0 THEN 1 ELSE sessionCount END"));
}

// Drops the index named for scope and hour without device. The create statement uses v1's index
// name and columns, so files that v1 created keep their index unchanged.
const QString kDropOldAggregateIndex = QStringLiteral("DROP INDEX IF EXISTS hourly_aggregates_scope_hour_unique");
const QString kCreateAggregateIndex = QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ") + kAggregateIndex +
                                      QStringLiteral("\nON ") + kHourlyAggregates +
                                      QStringLiteral(" (accountScopeID, sourceDeviceID, hourBucket)");

void v19(Database& db, const Environment& environment) {
    // Captured before the additions, so it reflects whether sourceDeviceID predates this step.
    const QStringList existing = db.columnNames(kHourlyAggregates);
    addIfMissing(db, kHourlyAggregates,
                 {add("accountScopeID", QStringLiteral("TEXT NOT NULL DEFAULT 'legacy-local'")),
                  add("bucketTimeZoneID", QStringLiteral("TEXT NOT NULL DEFAULT ") + literal(environment.timeZoneID()))});
    db.execute(kDropOldAggregateIndex);
    // An old file gets sourceDeviceID only from the next migration, which
    // then creates the index itself.
    if (existing.contains(QStringLiteral("sourceDeviceID"))) db.execute(kCreateAggregateIndex);
}

// Older rows get this device as their source. The unique index and the tombstone table with its
// index are then ensured; IF NOT EXISTS and ifNotExists leave the copies that v1 created in place.
void v20(Database& db, const Environment& environment) {
    addIfMissing(db, kHourlyAggregates,
                 {add("sourceDeviceID", QStringLiteral("TEXT NOT NULL DEFAULT ") + literal(environment.deviceID))});
    db.execute(kDropOldAggregateIndex);
    db.execute(kCreateAggregateIndex);
    db.create(tombstoneTable(environment, environment.deviceID, true));
    db.execute(QStringLiteral("CREATE UNIQUE INDEX IF NOT EXISTS ") + kTombstoneIndex + QStringLiteral("\nON ") +
               kTombstones + QStringLiteral(" (accountScopeID, sourceDeviceID, hourBucket)"));
}

// For raw samples and reminder events, adds a device-derived account scope and moves rows still
// marked 'local' to it. The scope is bound as a parameter, while the table name comes from the
// constants.
void v21(Database& db, const Environment& environment) {
    const QString deviceScope = storeidentity::localScopeID(environment.deviceID);
    for (const QString& table : {kPostureSamples, kReminderEvents}) {
        addIfMissing(db, table, {add("accountScopeID", QStringLiteral("TEXT NOT NULL DEFAULT ") + literal(deviceScope))});
        db.execute(QStringLiteral("UPDATE ") + table + QStringLiteral(" SET accountScopeID = ? WHERE accountScopeID = 'local'"),
                   {deviceScope});
    }
}

// ---- settings -----------------------------------------------------------

void updateSettingsValue(Database& db, const char* text) {
    // Unlike updateSettingsRow, there is no ID filter: the text's own WHERE decides which settings
    // rows change, and the text must begin with a space.
    db.execute(QStringLiteral("UPDATE ") + kUserSettings + QLatin1String(text));
}

void v32(Database& db, const Environment& environment) {
    // Read before the check, so the environment is asked for the style even when the step returns
    // early.
    const QString style = environment.defaultReminderPresentationStyle().rawValue();
    // Files that v1 created already have the column, so the step ends here and leaves the inserted
    // row's style as it is.
    if (db.columnNames(kUserSettings).contains(QStringLiteral("reminderPresentationStyle"))) return;
    alterTable(db, kUserSettings,
               QStringLiteral(" ADD COLUMN reminderPresentationStyle TEXT NOT NULL DEFAULT ") + literal(style));
    db.execute(QStringLiteral("UPDATE ") + kUserSettings +
                   QStringLiteral(" SET reminderPresentationStyle = ? WHERE reminderPresentationStyle IS NULL OR "
                                  "reminderPresentationStyle = '' OR reminderPresentationStyle = 'popup'"),
               {style});
}

}  // namespace

// The functions are called only when a migration invokes them, so the time zone, style and clock
// reflect the moment each step runs.
Environment Environment::system(const QString& deviceID) {
    return {deviceID, [] { return QString::fromUtf8(stored::currentTimeZone().id()); },
            [] { return UserSettings::defaultReminderPresentationStyle(); },
            [] { return QDateTime::currentDateTimeUtc(); }};
}

using Steps = std::vector<std::pair<QString, Migrator::Migration>>;

// The migrations in registration order.
static Steps steps(const Environment& environment) {
    // Steps that need the environment capture it by value, copying its functions, so the lambdas
    // stay valid after the caller's Environment is gone. Order is fixed: v11 comes before v9, and
    // two entries start with v8.
    return {
        {"v1",
         [environment](Database& db) { v1(db, environment); }},
        {"v2_calibration_quality",
         [](Database& db) {
             // None of these four columns is in v1's baselines table, so addAlways succeeds on
             // fresh files as well.
             addAlways(db, kCalibrationBaselines,
                       {add("directShoulderFrameCount", QStringLiteral("INTEGER NOT NULL DEFAULT 0")),
                        add("landmarkCoverageScore", QStringLiteral("REAL NOT NULL DEFAULT 0.0")),
                        add("stabilityScore", QStringLiteral("REAL NOT NULL DEFAULT 0.0")),
                        add("shoulderCoverage", QStringLiteral("TEXT NOT NULL DEFAULT 'inferred'"))});
         }},
        {"v3_head_metrics",
         [](Database& db) {
             addAlways(db, kCalibrationBaselines,
                       {add("earSeparationNormalized", QStringLiteral("REAL NOT NULL DEFAULT 0.15")),
                        add("noseToEarRatio", QStringLiteral("REAL NOT NULL DEFAULT 0.5"))});
         }},
        {"v4_metric_profiles",
         [](Database& db) { v4(db); }},
        {"v5_body_lean_score",
         [](Database& db) {
             // v1 already creates bodyLeanScore, so only older files gain it.
             addIfMissing(db, kPostureSamples, {add("bodyLeanScore", QStringLiteral("REAL NOT NULL DEFAULT 0.0"))});
         }},
        {"v6_metric_tuning_settings",
         [](Database& db) {
             // The defaults fill rows in older files; v7 then sets bodyLeanThreshold to 25.0 on
             // the singleton row.
             addIfMissing(db, kUserSettings,
                          {add("bodyLeanThreshold", QStringLiteral("REAL NOT NULL DEFAULT 65.0")),
                           add("forwardHeadSensitivityPercent", QStringLiteral("REAL NOT NULL DEFAULT 0.0")),
                           add("bodyLeanSensitivityPercent", QStringLiteral("REAL NOT NULL DEFAULT 0.0")),
                           add("shoulderHunchSensitivityPercent", QStringLiteral("REAL NOT NULL DEFAULT 0.0")),
                           add("headTiltSensitivityPercent", QStringLiteral("REAL NOT NULL DEFAULT 0.0"))});
         }},
        {"v7_body_lean_weight_and_strain_bands",
         [](Database& db) {
             addIfMissing(db, kUserSettings, {add("bodyLeanWeight", QStringLiteral("REAL NOT NULL DEFAULT 0.20"))});
             // Overwrites the singleton row's weights and thresholds whatever they were before;
             // v10 sets the four thresholds to 25.0 again later.
             updateSettingsRow(db, QStringLiteral("\nSET forwardHeadWeight = 0.40,\n"
                                                  "    bodyLeanWeight = 0.20,\n"
                                                  "    shoulderRoundingWeight = 0.10,\n"
                                                  "    neckAngleWeight = 0.20,\n"
                                                  "    forwardHeadThreshold = 25.0,\n"
                                                  "    bodyLeanThreshold = 25.0,\n"
                                                  "    shoulderRoundingThreshold = 25.0,\n"
                                                  "    neckAngleThreshold = 25.0"));
         }},
        {"v8_detection_model_quality",
         [](Database& db) {
             addIfMissing(db, kUserSettings,
                          {add("detectionModelQuality", QStringLiteral("TEXT NOT NULL DEFAULT 'Best'"))});
             // Applied even when the column already existed, so the singleton row ends up 'Best'
             // either way.
             updateSettingsRow(db, QStringLiteral("\nSET detectionModelQuality = 'Best'"));
         }},
        {"v8_posture_sensitivity_preset",
         [](Database& db) {
             addIfMissing(db, kUserSettings,
                          {add("postureSensitivityPreset", QStringLiteral("INTEGER NOT NULL DEFAULT 1"))});
         }},
        {"v11_show_posture_strain_in_taskbar",
         [](Database& db) {
             addIfMissing(db, kUserSettings,
                          {add("showPostureStrainInTaskBar", QStringLiteral("BOOLEAN NOT NULL DEFAULT 0"))});
         }},
        {"v9_reminder_threshold_default_25",
         [](Database& db) { updateSettingsRow(db, QStringLiteral("\nSET reminderThresholdStrain = 25")); }},
        {"v10_per_metric_threshold_default_25",
         [](Database& db) {
             // Resets the four thresholds on the singleton row to 25.0, regardless of the user's
             // values.
             updateSettingsRow(db, QStringLiteral("\nSET forwardHeadThreshold = 25.0,\n"
                                                  "    bodyLeanThreshold = 25.0,\n"
                                                  "    shoulderRoundingThreshold = 25.0,\n"
                                                  "    neckAngleThreshold = 25.0"));
         }},
        {"v12_hourly_aggregate_strain_metric",
         [](Database& db) { v12(db); }},
        {"v13_show_debugging_tool",
         [](Database& db) {
             addIfMissing(db, kUserSettings, {add("showDebuggingTool", QStringLiteral("BOOLEAN NOT NULL DEFAULT 0"))});
         }},
        {"v14_reminder_color_palette",
         [](Database& db) {
             addIfMissing(db, kUserSettings,
                          {add("reminderColorPalette", QStringLiteral("TEXT NOT NULL DEFAULT 'ember'"))});
         }},
        {"v15_reminder_custom_hex",
         [](Database& db) {
             addIfMissing(db, kUserSettings,
                          {add("reminderCustomHex", QStringLiteral("TEXT NOT NULL DEFAULT '#FF9D70'"))});
         }},
        {"v16_reminder_custom_hex_secondary",
         [](Database& db) {
             addIfMissing(db, kUserSettings,
                          {add("reminderCustomHexSecondary", QStringLiteral("TEXT NOT NULL DEFAULT '#DB6F8E'"))});
         }},
        {"v17_hourly_zone_minutes",
         [](Database& db) { v17(db); }},
        {"v18_hourly_cloud_sync_metadata",
         [environment](Database& db) { v18(db, environment); }},
        {"v19_hourly_scope_and_timezone",
         [environment](Database& db) { v19(db, environment); }},
        {"v20_hourly_source_device_and_tombstones",
         [environment](Database& db) { v20(db, environment); }},
        {"v21_scope_raw_history_rows",
         [environment](Database& db) { v21(db, environment); }},
        {"v22_experimental_depth_baseline",
         [](Database& db) {
             // v1 already creates these depth columns, so only older files gain them.
             addIfMissing(db, kCalibrationBaselines,
                          {add("earMidpointZNormalized", QStringLiteral("REAL NOT NULL DEFAULT 0.0")),
                           add("shoulderMidpointZNormalized", QStringLiteral("REAL NOT NULL DEFAULT 0.0")),
                           add("earShoulderZOffsetNormalized", QStringLiteral("REAL NOT NULL DEFAULT 0.0"))});
         }},
        {"v23_experimental_nose_depth_baseline",
         [](Database& db) {
             addIfMissing(db, kCalibrationBaselines,
                          {add("noseZNormalized", QStringLiteral("REAL NOT NULL DEFAULT 0.0")),
                           add("noseShoulderZOffsetNormalized", QStringLiteral("REAL NOT NULL DEFAULT 0.0"))});
         }},
        {"v24_behavior_settings",
         [](Database& db) {
             addIfMissing(db, kUserSettings,
                          {add("launchAtLogin", QStringLiteral("BOOLEAN NOT NULL DEFAULT 0")),
                           add("showInDock", QStringLiteral("BOOLEAN NOT NULL DEFAULT 1"))});
         }},
        {"v25_reminder_auto_dismiss_seconds",
         [](Database& db) {
             addIfMissing(db, kUserSettings,
                          {add("reminderAutoDismissSeconds", QStringLiteral("INTEGER NOT NULL DEFAULT 30"))});
         }},
        {"v26_temporal_neutral_feature",
         [](Database& db) {
             addIfMissing(db, kCalibrationBaselines, {add("temporalNeutralFeatureJSON", QStringLiteral("TEXT"))});
         }},
        {"v27_reminder_auto_dismiss_default_30",
         [](Database& db) {
             // Changes only rows still at 15, so other values chosen by the user stay.
             updateSettingsValue(db, " SET reminderAutoDismissSeconds = 30 WHERE reminderAutoDismissSeconds = 15");
         }},
        {"v28_reminder_sustained_duration_default_10",
         [](Database& db) {
             // v28, v29, v30 and v33 form a chain, each touching only its old value. A row at 5
             // goes 5, 10, 15, 10 and ends at 30 after v33; a row at 15 is skipped by v28 and v29,
             // becomes 10 in v30 and 30 in v33.
             updateSettingsValue(
                 db, " SET reminderSustainedDurationSeconds = 10 WHERE reminderSustainedDurationSeconds = 5");
         }},
        {"v29_reminder_sustained_duration_default_15",
         [](Database& db) {
             updateSettingsValue(
                 db, " SET reminderSustainedDurationSeconds = 15 WHERE reminderSustainedDurationSeconds = 10");
         }},
        {"v30_reminder_sustained_duration_default_10_restore",
         [](Database& db) {
             updateSettingsValue(
                 db, " SET reminderSustainedDurationSeconds = 10 WHERE reminderSustainedDurationSeconds = 15");
         }},
        {"v31_feature_request_collection_completions",
         [](Database& db) {
             TableDefinition completions(kCompletions);
             // ifNotExists lets this step run on a file that already has the table.
             completions.ifNotExists().column("id", kText, pk).column("collectionKey", kText, nn)
                 .column("submitterKey", kText, nn).column("userID", kText).column("deviceID", kText, nn)
                 .column("deviceType", kText, nn).column("submittedAt", kDatetime, nn);
             db.create(completions);
             // Keyed on collection and submitter, so rows are matched per submitter within a
             // collection.
             db.createIndex(kCompletionIndex, kCompletions, {"collectionKey", "submitterKey"}, true, true);
         }},
        {"v32_reminder_presentation_style",
         [environment](Database& db) { v32(db, environment); }},
        {"v33_reminder_defaults_30s_and_5m",
         [](Database& db) {
             // Both statements change only rows still holding the old values of 10 seconds and 120
             // seconds.
             updateSettingsValue(
                 db, " SET reminderSustainedDurationSeconds = 30 WHERE reminderSustainedDurationSeconds = 10");
             updateSettingsValue(db, " SET reminderCooldownSeconds = 300 WHERE reminderCooldownSeconds = 120");
         }},
    };
}

const QStringList& identifiers() {
    // Built once on first call. Environment{} holds empty functions, but the lambdas are only
    // stored here and never run, so none of them is called.
    static const QStringList list = [] {
        QStringList names;
        for (const auto& step : steps(Environment{})) names.append(step.first);
        return names;
    }();
    return list;
}

void registerAll(Migrator& migrator, const Environment& environment) {
    // Builds a fresh list bound to the given environment and moves each migration into the
    // migrator in list order.
    for (auto& [identifier, migration] : steps(environment)) migrator.registerMigration(identifier, std::move(migration));
}

}  // namespace alignetta::migrations
