#pragma once

#include "model/HourlyAggregate.h"
#include "platform/Database.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <mutex>
#include <vector>

namespace alignetta {

// The store's half of the backend history sync: reads of rows waiting for
// upload, the marks that record an upload, and the merge of downloaded rows
// (last writer wins by sourceUpdatedAt). Each call works inside the caller's
// read access or write transaction.
//
// A mark covers the version of a row that the pending read handed out: the
// current hour is rebuilt every few seconds while monitoring runs, so a row
// may change between the read and its mark, and that newer version must stay
// pending. The versions handed out are remembered here (one entry per row
// read and not yet marked); safe to use from any thread.
class HistorySyncBookkeeping {
public:
    // Rows of (scope, device) with lastSyncedAt NULL or before sourceUpdatedAt,
    // hours ascending, at most `limit`.
    std::vector<HourlyAggregate> unsyncedHourlyAggregates(Database& db, const QString& scope, const QString& device,
                                                          int limit);
    std::vector<HourlyAggregateDeletionTombstone> unsyncedDeletionTombstones(Database& db, const QString& scope,
                                                                             const QString& device, int limit);

    // Rows of the scope over all devices.
    static int hourlyAggregateCount(Database& db, const QString& scope);

    // Incoming tombstones first, then incoming aggregates, in list order.
    static void applyRemoteHistory(Database& db, const std::vector<HourlyAggregate>& aggregates,
                                   const std::vector<HourlyAggregateDeletionTombstone>& tombstones);
    static void mergeRemoteAggregates(Database& db, const std::vector<HourlyAggregate>& aggregates);

    // Marks the rows synced at `syncedAt`. A row read by the pending read is
    // marked only while it is still the version that was read, and then is
    // no longer pending even when its stamp lies ahead of `syncedAt`. A row
    // that was not read that way gets lastSyncedAt = syncedAt.
    void markHourlyAggregatesSynced(Database& db, const std::vector<QUuid>& ids, const QDateTime& syncedAt);
    void markDeletionTombstonesSynced(Database& db, const std::vector<QUuid>& ids, const QDateTime& syncedAt);

private:
    template <typename Record>
    std::vector<Record> pending(Database& db, const QString& scope, const QString& device, int limit);
    template <typename Record>
    void mark(Database& db, const std::vector<QUuid>& ids, const QDateTime& syncedAt);
    template <typename Record>
    QHash<QUuid, RecordValues>& versions();

    std::mutex mutex_;
    // Row id -> the row as the pending read handed it out, lastSyncedAt left out.
    QHash<QUuid, RecordValues> aggregateVersions_;
    QHash<QUuid, RecordValues> tombstoneVersions_;
};

}  // namespace alignetta
