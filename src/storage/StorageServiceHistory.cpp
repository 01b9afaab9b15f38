// The store's history operations: buffered sample writes, range reads, the
// daily compaction, sync bookkeeping, adoption and deletion. Each resolves the
// scope and device afresh and runs as one access to the database.
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/StoredForms.h"
#include "storage/Compaction.h"
#include "storage/HistoryAdoption.h"
#include "storage/HistoryDeletion.h"
#include "storage/HistoryRangeReads.h"
#include "storage/HourlyAggregateRebuild.h"
#include "storage/StorageService.h"
#include "storage/StoreIdentity.h"

namespace alignetta {

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcHistoryStore, "Storage.History")
}

void StorageService::prepareHistoryTables(DatabaseQueue& queue) {
    // Only speed depends on this: the store runs without it.
    try {
        queue.write([](Database& db) {
            // A day of samples is read and rewritten in place: keep more of
            // the file's pages in memory than SQLite's default 2 MB.
            db.execute(QStringLiteral("PRAGMA cache_size = -16384"));
            hourly::ensureHistoryIndexes(db);
        });
    } catch (const std::exception& error) {
        qCWarning(lcHistoryStore) << "history indexes not created:" << error.what();
    }
}

// The buffer gets its own dispatch queue for its flush timer, and every batch it flushes goes
// through writeSampleBatch. appendSample and flushSamples dereference sampleBuffer_, so this must
// run before either of them. The callback captures `this`, so the service must outlive every flush
// the buffer runs.
void StorageService::startSampleBuffer() {
    flushTimerQueue_ = std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.sampleBuffer.timer"));
    sampleBuffer_ = std::make_unique<SampleBuffer>(
        [this](const std::vector<PostureSample>& batch) { writeSampleBatch(batch); }, flushTimerQueue_);
}

// Scope, device and the set of hour starts touched by the batch are all computed before the write
// begins. The closure then works from fixed values, and severityMemo_ is handed to the writer by
// pointer.
void StorageService::writeSampleBatch(const std::vector<PostureSample>& samples) {
    DatabaseQueue& queue = database();
    const QString scope = currentHistoryScopeID();
    const QString device = deviceID();
    const std::set<QDateTime> hours = affectedHourStarts(samples);
    queue.write([&](Database& db) { hourly::writeSamples(db, samples, scope, device, hours, *clock_, &severityMemo_); });
}

void StorageService::appendSample(const PostureSample& sample) { sampleBuffer_->append(sample); }

void StorageService::flushSamples() { sampleBuffer_->flush(); }

// Goes straight to the database without using the buffer, so samples already buffered stay there
// until the next flush.
void StorageService::insertSamples(const std::vector<PostureSample>& samples) { writeSampleBatch(samples); }

StrainMetricType StorageService::dominantStrainMetric(double forwardHead, double bodyLean, double shoulderRounding,
                                                      double neckAngle) {
    return hourly::dominantStrainMetric(forwardHead, bodyLean, shoulderRounding, neckAngle);
}

// Uses the shared system clock, not the service's injected clock_ that the other operations use.
void StorageService::rebuildHourlyAggregates(Database& db, const QString& scopeID, const QString& deviceID,
                                             const std::set<QDateTime>& hourStarts) {
    hourly::rebuildHourlyAggregates(db, scopeID, deviceID, hourStarts, *SystemClock::shared());
}

std::vector<PostureSample> StorageService::todaySamples() {
    DatabaseQueue& queue = database();
    const QString scope = currentHistoryScopeID();
    // "Today" starts at the start of the day containing clock_->now(), and the read is limited to
    // the current scope.
    const QDateTime startOfToday = stored::startOfDay(clock_->now());
    return queue.read([&](Database& db) { return historyreads::todaySamples(db, scope, startOfToday); });
}

std::vector<HourlyAggregate> StorageService::hourlyAggregates(const QDateTime& start, const QDateTime& end) {
    DatabaseQueue& queue = database();
    const QString scope = currentHistoryScopeID();
    return queue.read([&](Database& db) { return historyreads::hourlyAggregates(db, scope, start, end); });
}

std::vector<ReminderEvent> StorageService::reminderEvents(const QDateTime& start, const QDateTime& end) {
    DatabaseQueue& queue = database();
    const QString scope = currentHistoryScopeID();
    return queue.read([&](Database& db) { return historyreads::reminderEvents(db, scope, start, end); });
}

// Unlike the other range reads, this passes no scope: only the start and end limit the sessions
// returned.
std::vector<Session> StorageService::sessions(const QDateTime& start, const QDateTime& end) {
    DatabaseQueue& queue = database();
    return queue.read([&](Database& db) { return historyreads::sessions(db, start, end); });
}

// Reads the current time zone at each call. The compaction receives the cutoff, the device, that
// zone and the clock, but no scope.
void StorageService::compact(const QDateTime& cutoff) {
    DatabaseQueue& queue = database();
    const QTimeZone zone = stored::currentTimeZone();
    const QString device = deviceID();
    queue.write([&](Database& db) { hourly::compactSamples(db, cutoff, device, zone, *clock_); });
}

// The sync bookkeeping uses the scope and device the caller passes, not the current ones, so a
// caller can query any scope.
std::vector<HourlyAggregate> StorageService::unsyncedHourlyAggregates(const QString& scopeID, const QString& deviceID,
                                                                      int limit) {
    DatabaseQueue& queue = database();
    return queue.read([&](Database& db) { return syncBookkeeping_.unsyncedHourlyAggregates(db, scopeID, deviceID, limit); });
}

std::vector<HourlyAggregateDeletionTombstone> StorageService::unsyncedDeletionTombstones(const QString& scopeID,
                                                                                         const QString& deviceID,
                                                                                         int limit) {
    DatabaseQueue& queue = database();
    return queue.read(
        [&](Database& db) { return syncBookkeeping_.unsyncedDeletionTombstones(db, scopeID, deviceID, limit); });
}

int StorageService::hourlyAggregateCount(const QString& scopeID) {
    DatabaseQueue& queue = database();
    return queue.read([&](Database& db) { return HistorySyncBookkeeping::hourlyAggregateCount(db, scopeID); });
}

void StorageService::applyRemoteHourlyAggregates(const std::vector<HourlyAggregate>& aggregates) {
    // An empty list returns without opening a write. applyRemoteHistory has no such check and runs
    // its write even when both lists are empty.
    if (aggregates.empty()) return;
    database().write([&](Database& db) { HistorySyncBookkeeping::mergeRemoteAggregates(db, aggregates); });
}

void StorageService::applyRemoteHistory(const std::vector<HourlyAggregate>& aggregates,
                                        const std::vector<HourlyAggregateDeletionTombstone>& tombstones) {
    database().write([&](Database& db) { HistorySyncBookkeeping::applyRemoteHistory(db, aggregates, tombstones); });
}

void StorageService::markHourlyAggregatesSynced(const std::vector<QUuid>& ids, const QDateTime& syncedAt) {
    // No ids means nothing to mark, and no write is made.
    if (ids.empty()) return;
    database().write([&](Database& db) { syncBookkeeping_.markHourlyAggregatesSynced(db, ids, syncedAt); });
}

void StorageService::markDeletionTombstonesSynced(const std::vector<QUuid>& ids, const QDateTime& syncedAt) {
    if (ids.empty()) return;
    database().write([&](Database& db) { syncBookkeeping_.markDeletionTombstonesSynced(db, ids, syncedAt); });
}

void StorageService::adoptLocalHistory(const QString& scopeID, const QString& deviceID) {
    // Adopting into the device's own local scope is a no-op. For example, with device "abc", the
    // scope "local:abc" returns at once.
    if (scopeID == storeidentity::localScopeID(deviceID)) return;
    database().write([&](Database& db) { history::adoptLocalHistory(db, scopeID, deviceID); });
}

void StorageService::deleteHistory() {
    DatabaseQueue& queue = database();
    const QString scope = currentHistoryScopeID();
    const QString device = deviceID();
    // The deletion time is cut to whole milliseconds before it is handed to the deletion routine.
    const QDateTime now = stored::truncatedToMilliseconds(clock_->now());
    queue.write([&](Database& db) { history::deleteHistory(db, scope, device, now); });
}

// Resolves scope, device and time exactly as deleteHistory does. Any difference between the two
// lies in history::deleteAllData.
void StorageService::deleteAllData() {
    DatabaseQueue& queue = database();
    const QString scope = currentHistoryScopeID();
    const QString device = deviceID();
    const QDateTime now = stored::truncatedToMilliseconds(clock_->now());
    queue.write([&](Database& db) { history::deleteAllData(db, scope, device, now); });
}

}  // namespace alignetta
