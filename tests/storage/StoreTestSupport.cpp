/*
 * Builds a store fixture on a new database file in a temporary folder and gives it a clock the
 * test moves. The file is migrated with the store's registered migrations. The file also has row
 * builders that tests use to seed it. Each reader runs one ordered SELECT through the queue's
 * read, so its results can be compared element by element. writeSamples sends the sample write and
 * the rebuild of the affected hours through a single queue write. The builders derive every metric
 * from one strain or from fixed figures, so expected averages can be worked out by hand.
 */
#include "StoreTestSupport.h"

#include "platform/Migrator.h"
#include "storage/HourlyAggregateRebuild.h"
#include "storage/Migrations.h"

namespace alignetta::test {

// dir_ is declared before queue_, so the temporary folder exists before the database file inside
// it is opened.
StoreFixture::StoreFixture()
    : queue_(std::make_unique<DatabaseQueue>(dir_.filePath("posture.db"))),
      clock_(std::make_shared<ManualScheduler>(utc(2026, 3, 2, 12, 0, 0))) {
    // The store's own schema, as the store migrates a new file.
    Migrator migrator;
    // Every migration is registered with the environment for device id "device-a" and applied to
    // the empty file.
    migrations::registerAll(migrator, migrations::Environment::system(QStringLiteral("device-a")));
    migrator.migrate(*queue_);
    // The history indexes come from the hourly rebuild code, not from the migrations, so they are
    // added in a separate write after migrating.
    queue_->write([](Database& db) { hourly::ensureHistoryIndexes(db); });
}

// Ordering by hour, then device, then scope gives a fixed order even when several rows share an
// hour, so tests can compare whole vectors.
std::vector<HourlyAggregate> StoreFixture::aggregates() {
    return queue_->read([](Database& db) {
        return fetchRecords<HourlyAggregate>(db, "SELECT * FROM hourly_aggregates ORDER BY hourBucket, sourceDeviceID, accountScopeID");
    });
}

// Uses the same three ordering keys as aggregates().
std::vector<HourlyAggregateDeletionTombstone> StoreFixture::tombstones() {
    return queue_->read([](Database& db) {
        return fetchRecords<HourlyAggregateDeletionTombstone>(
            db, "SELECT * FROM hourly_aggregate_deletion_tombstones ORDER BY hourBucket, sourceDeviceID, accountScopeID");
    });
}

// Samples are ordered by timestamp only, so rows with equal timestamps have no fixed order between
// them.
std::vector<PostureSample> StoreFixture::samples() {
    return queue_->read(
        [](Database& db) { return fetchRecords<PostureSample>(db, "SELECT * FROM posture_samples ORDER BY timestamp"); });
}

// Like samples(), the order is by timestamp alone.
std::vector<ReminderEvent> StoreFixture::reminderEvents() {
    return queue_->read(
        [](Database& db) { return fetchRecords<ReminderEvent>(db, "SELECT * FROM reminder_events ORDER BY timestamp"); });
}

void StoreFixture::writeSamples(const std::vector<PostureSample>& samples, const QString& scope,
                                const QString& device, hourly::HourSeverityMemo* memo) {
    queue_->write([&](Database& db) {
        // The hours to rebuild come from the samples' own timestamps, and the fixture's manual
        // clock is the time source. memo may be null, which is the default.
        hourly::writeSamples(db, samples, scope, device, hourly::affectedHourStarts(samples), *clock_, memo);
    });
}

// Every sub-score is a fixed fraction of the strain. Strain 20 gives forward head 20, body lean
// 10, shoulder rounding 5, neck angle 2.5 and neck load 10 + 2 = 12 lbs. Each call gets a fresh
// random id.
PostureSample sampleAt(const QDateTime& time, std::int64_t strain, SeverityLevel severity, QUuid session) {
    PostureSample sample;
    sample.id = QUuid::createUuid();
    // A null session falls back to kSession, so samples built without a session all share one
    // session.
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

// Severity is derived from the strain, and only this overload sets the scope. The
// explicit-severity overload leaves accountScopeID at its default.
PostureSample sampleAt(const QDateTime& time, std::int64_t strain, const QString& scope, QUuid session) {
    PostureSample sample = sampleAt(time, strain, SeverityLevel::forStrain(strain), session);
    sample.accountScopeID = scope;
    return sample;
}

// The reminder always belongs to kSession and has no dismissal. Tests that need another session
// overwrite sessionId afterwards.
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

// The averages follow sampleAt's ratios for strain 30: 30, 15, 7.5, 3.75, and neck load 10 + 30/10
// = 13. The low and moderate minutes, 2 + 8, add up to the 10 active minutes. The zone is fixed to
// "Europe/Paris" whatever zone the tests run in.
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
    // Aggregate initialisation fills the tombstone's fields in declaration order, and
    // sourceUpdatedAt is passed for two consecutive fields.
    return HourlyAggregateDeletionTombstone{QUuid::createUuid(), scope,           device,      hour,
                                            QStringLiteral("Europe/Paris"), sourceUpdatedAt, sourceUpdatedAt,
                                            lastSyncedAt};
}

}  // namespace alignetta::test
