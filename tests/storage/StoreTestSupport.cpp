#include "StoreTestSupport.h"

#include "storage/HourlyAggregateRebuild.h"

namespace alignetta::test {

namespace {

// Until the store's migrations land: the history tables as the schema has them.
void createSchema(Database& db) {
    db.execute("CREATE TABLE posture_samples (id TEXT PRIMARY KEY, sessionId TEXT NOT NULL, timestamp DATETIME NOT NULL, "
               "postureStrain INTEGER NOT NULL, forwardHeadScore DOUBLE NOT NULL, bodyLeanScore DOUBLE NOT NULL DEFAULT 0.0, "
               "shoulderRoundingScore DOUBLE NOT NULL, neckAngleScore DOUBLE NOT NULL, estimatedNeckLoadLbs DOUBLE NOT NULL, "
               "severity TEXT NOT NULL, landmarkConfidence DOUBLE NOT NULL, accountScopeID TEXT NOT NULL DEFAULT 'local:x')");
    db.execute("CREATE TABLE hourly_aggregates (id TEXT PRIMARY KEY, accountScopeID TEXT NOT NULL DEFAULT 'local', "
               "sourceDeviceID TEXT NOT NULL DEFAULT 'd', hourBucket DATETIME NOT NULL, bucketTimeZoneID TEXT NOT NULL DEFAULT 'UTC', "
               "avgPostureStrain DOUBLE NOT NULL, avgForwardHeadScore DOUBLE NOT NULL, avgBodyLeanScore DOUBLE NOT NULL DEFAULT 0.0, "
               "avgShoulderRoundingScore DOUBLE NOT NULL, avgNeckAngleScore DOUBLE NOT NULL, avgNeckLoadLbs DOUBLE NOT NULL, "
               "sampleCount INTEGER NOT NULL, sessionCount INTEGER NOT NULL DEFAULT 0, activeMinutes INTEGER NOT NULL, "
               "lowStrainMinutes INTEGER NOT NULL DEFAULT 0, moderateStrainMinutes INTEGER NOT NULL DEFAULT 0, "
               "highStrainMinutes INTEGER NOT NULL DEFAULT 0, dominantSeverity TEXT NOT NULL, "
               "dominantStrainMetric TEXT NOT NULL DEFAULT 'forwardHeadLean', reminderCount INTEGER NOT NULL, "
               "sourceUpdatedAt DATETIME NOT NULL, lastSyncedAt DATETIME)");
    db.execute("CREATE UNIQUE INDEX hourly_aggregates_scope_device_hour_unique ON hourly_aggregates (accountScopeID, sourceDeviceID, hourBucket)");
    db.execute("CREATE TABLE hourly_aggregate_deletion_tombstones (id TEXT PRIMARY KEY, accountScopeID TEXT NOT NULL DEFAULT 'local', "
               "sourceDeviceID TEXT NOT NULL DEFAULT 'd', hourBucket DATETIME NOT NULL, bucketTimeZoneID TEXT NOT NULL DEFAULT 'UTC', "
               "deletedAt DATETIME NOT NULL, sourceUpdatedAt DATETIME NOT NULL, lastSyncedAt DATETIME)");
    db.execute("CREATE UNIQUE INDEX hourly_aggregate_deletion_tombstones_scope_device_hour_unique ON "
               "hourly_aggregate_deletion_tombstones (accountScopeID, sourceDeviceID, hourBucket)");
    db.execute("CREATE TABLE sessions (id TEXT PRIMARY KEY, startedAt DATETIME NOT NULL, endedAt DATETIME, "
               "pausedDurationSeconds DOUBLE NOT NULL, reminderCount INTEGER NOT NULL, avgPostureStrain DOUBLE, calibrationId TEXT NOT NULL)");
    db.execute("CREATE TABLE reminder_events (id TEXT PRIMARY KEY, sessionId TEXT NOT NULL, timestamp DATETIME NOT NULL, "
               "postureStrainAtTrigger INTEGER NOT NULL, neckLoadAtTrigger DOUBLE NOT NULL, dismissedAt DATETIME, "
               "accountScopeID TEXT NOT NULL DEFAULT 'local:x')");
    db.execute("CREATE TABLE calibration_baselines (id TEXT PRIMARY KEY)");
    db.execute("CREATE TABLE user_settings (id TEXT PRIMARY KEY)");
    db.execute("CREATE TABLE feature_request_collection_completions (id TEXT PRIMARY KEY)");
    db.execute("CREATE TABLE calibration_metric_profiles (id TEXT PRIMARY KEY)");
}

}  // namespace

StoreFixture::StoreFixture()
    : queue_(std::make_unique<DatabaseQueue>(dir_.filePath("posture.db"))),
      clock_(std::make_shared<ManualScheduler>(utc(2026, 3, 2, 12, 0, 0))) {
    queue_->write([](Database& db) {
        createSchema(db);
        hourly::ensureHistoryIndexes(db);
    });
}

std::vector<HourlyAggregate> StoreFixture::aggregates() {
    return queue_->read([](Database& db) {
        return fetchRecords<HourlyAggregate>(db, "SELECT * FROM hourly_aggregates ORDER BY hourBucket, sourceDeviceID, accountScopeID");
    });
}

std::vector<HourlyAggregateDeletionTombstone> StoreFixture::tombstones() {
    return queue_->read([](Database& db) {
        return fetchRecords<HourlyAggregateDeletionTombstone>(
            db, "SELECT * FROM hourly_aggregate_deletion_tombstones ORDER BY hourBucket, sourceDeviceID, accountScopeID");
    });
}

std::vector<PostureSample> StoreFixture::samples() {
    return queue_->read(
        [](Database& db) { return fetchRecords<PostureSample>(db, "SELECT * FROM posture_samples ORDER BY timestamp"); });
}

std::vector<ReminderEvent> StoreFixture::reminderEvents() {
    return queue_->read(
        [](Database& db) { return fetchRecords<ReminderEvent>(db, "SELECT * FROM reminder_events ORDER BY timestamp"); });
}

PostureSample sampleAt(const QDateTime& time, std::int64_t strain, SeverityLevel severity, QUuid session) {
    PostureSample sample;
    sample.id = QUuid::createUuid();
    sample.sessionId = session.isNull() ? kSession : session;
    sample.timestamp = time;
    sample.postureStrain = strain;
    sample.forwardHeadScore = double(strain);
    sample.bodyLeanScore = double(strain) / 2;
    sample.shoulderRoundingScore = double(strain) / 4;
    sample.neckAngleScore = double(strain) / 8;
    sample.estimatedNeckLoadLbs = 10 + double(strain) / 10;
    sample.severity = severity;
    sample.landmarkConfidence = 0.9;
    return sample;
}

PostureSample sampleAt(const QDateTime& time, std::int64_t strain, const QString& scope, QUuid session) {
    PostureSample sample = sampleAt(time, strain, SeverityLevel::forStrain(strain), session);
    sample.accountScopeID = scope;
    return sample;
}

ReminderEvent reminderAt(const QDateTime& time, const QString& scope) {
    ReminderEvent event;
    event.id = QUuid::createUuid();
    event.sessionId = kSession;
    event.timestamp = time;
    event.accountScopeID = scope;
    event.postureStrainAtTrigger = 60;
    event.neckLoadAtTrigger = 30;
    return event;
}

HourlyAggregate aggregateRow(const QString& scope, const QString& device, const QDateTime& hour,
                             const QDateTime& sourceUpdatedAt, std::optional<QDateTime> lastSyncedAt) {
    HourlyAggregate row;
    row.id = QUuid::createUuid();
    row.accountScopeID = scope;
    row.sourceDeviceID = device;
    row.hourBucket = hour;
    row.bucketTimeZoneID = QStringLiteral("Europe/Paris");
    row.avgPostureStrain = 30;
    row.avgForwardHeadScore = 30;
    row.avgBodyLeanScore = 15;
    row.avgShoulderRoundingScore = 7.5;
    row.avgNeckAngleScore = 3.75;
    row.avgNeckLoadLbs = 13;
    row.sampleCount = 100;
    row.sessionCount = 1;
    row.activeMinutes = 10;
    row.lowStrainMinutes = 2;
    row.moderateStrainMinutes = 8;
    row.dominantSeverity = SeverityLevel::yellow;
    row.reminderCount = 1;
    row.sourceUpdatedAt = sourceUpdatedAt;
    row.lastSyncedAt = lastSyncedAt;
    return row;
}

HourlyAggregateDeletionTombstone tombstoneRow(const QString& scope, const QString& device, const QDateTime& hour,
                                              const QDateTime& sourceUpdatedAt, std::optional<QDateTime> lastSyncedAt) {
    return HourlyAggregateDeletionTombstone{QUuid::createUuid(), scope,           device,      hour,
                                            QStringLiteral("Europe/Paris"), sourceUpdatedAt, sourceUpdatedAt,
                                            lastSyncedAt};
}

}  // namespace alignetta::test
