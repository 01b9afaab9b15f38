/*
 * Keeps the store's side of the hourly history sync: it reads hourly aggregates and deletion
 * tombstones that wait for upload, marks them uploaded, and merges rows that come down from the
 * backend. A pending read remembers each row it hands out, as all of its columns except
 * lastSyncedAt, under the mutex. A later mark confirms a row only while it still equals that
 * remembered version, then forgets the entry. Downloads merge tombstones before aggregates, so a
 * tombstone both removes a stored aggregate and blocks an incoming one that is not newer. Every
 * merge compares sourceUpdatedAt with >=, so on an equal stamp the incoming row replaces the
 * stored one.
 */
#include "storage/HistorySyncBookkeeping.h"

#include "model/RecordPersistence.h"
#include "storage/HourTally.h"

#include <algorithm>

namespace alignetta {

namespace {

// The row's content as a version: every column but lastSyncedAt.
template <typename Record>
RecordValues versionOf(const Record& record) {
    RecordValues values = record.rowValues();
    // lastSyncedAt is left out so that marking a row synced never changes its version; only a
    // content change makes the comparison in mark fail.
    values.erase(std::remove_if(values.begin(), values.end(),
                                [](const auto& column) { return column.first == QLatin1String("lastSyncedAt"); }),
                 values.end());
    return values;
}

// The stored row of `Stored`'s table under the key of `keyed`.
template <typename Stored, typename Keyed>
std::optional<Stored> storedByKey(Database& db, const Keyed& keyed) {
    // Rows are matched by (scope, device, hour), not by id, so a downloaded row may carry a
    // different id from the local row it replaces.
    return hourly::storedRowOfKey<Stored>(db, keyed.accountScopeID, keyed.sourceDeviceID, keyed.hourBucket);
}

// Writes `incoming` over the stored row: the stored id survives, every other
// column takes the incoming value.
template <typename Record>
void overwrite(Database& db, Record incoming, const QUuid& storedID) {
    incoming.id = storedID;
    updateRecord(db, incoming);
}

void mergeTombstones(Database& db, const std::vector<HourlyAggregateDeletionTombstone>& tombstones) {
    for (const HourlyAggregateDeletionTombstone& incoming : tombstones) {
        const auto stored = storedByKey<HourlyAggregateDeletionTombstone>(db, incoming);
        if (!stored) {
            insertRecord(db, incoming);
        } else if (incoming.sourceUpdatedAt >= stored->sourceUpdatedAt) {
            overwrite(db, incoming, stored->id);
        }
        // This runs whether or not the incoming tombstone was stored. An aggregate stamped at or
        // before the tombstone is deleted; for example, a tombstone at 10:05 removes an aggregate
        // stamped 10:03 but keeps one stamped 10:07.
        const auto aggregate = storedByKey<HourlyAggregate>(db, incoming);
        if (aggregate && incoming.sourceUpdatedAt >= aggregate->sourceUpdatedAt)
            db.execute(QStringLiteral("DELETE FROM hourly_aggregates WHERE id = ?"), {aggregate->id});
    }
}

}  // namespace

// These two specializations are the only ones given, so pending and mark work only for these two
// record types.
template <>
QHash<QUuid, RecordValues>& HistorySyncBookkeeping::versions<HourlyAggregate>() {
    return aggregateVersions_;
}

template <>
QHash<QUuid, RecordValues>& HistorySyncBookkeeping::versions<HourlyAggregateDeletionTombstone>() {
    return tombstoneVersions_;
}

template <typename Record>
std::vector<Record> HistorySyncBookkeeping::pending(Database& db, const QString& scope, const QString& device,
                                                    int limit) {
    // A row is pending when it was never synced or its content stamp is later than its last sync.
    // Rows come oldest hour first and are cut at `limit`.
    std::vector<Record> records = fetchRecords<Record>(
        db,
        QStringLiteral("SELECT * FROM %1 WHERE accountScopeID = ? AND sourceDeviceID = ? AND (lastSyncedAt IS NULL "
                       "OR lastSyncedAt < sourceUpdatedAt) ORDER BY hourBucket LIMIT ?")
            .arg(QLatin1String(Record::databaseTableName)),
        {scope, device, qint64(limit)});
    // The lock is taken after the read, so the database work happens outside the mutex. Reading a
    // row again replaces its remembered version with the newer one.
    std::lock_guard lock(mutex_);
    for (const Record& record : records) versions<Record>().insert(record.id, versionOf(record));
    return records;
}

std::vector<HourlyAggregate> HistorySyncBookkeeping::unsyncedHourlyAggregates(Database& db, const QString& scope,
                                                                              const QString& device, int limit) {
    return pending<HourlyAggregate>(db, scope, device, limit);
}

std::vector<HourlyAggregateDeletionTombstone> HistorySyncBookkeeping::unsyncedDeletionTombstones(
    Database& db, const QString& scope, const QString& device, int limit) {
    return pending<HourlyAggregateDeletionTombstone>(db, scope, device, limit);
}

int HistorySyncBookkeeping::hourlyAggregateCount(Database& db, const QString& scope) {
    const auto row =
        db.queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM hourly_aggregates WHERE accountScopeID = ?"), {scope});
    // With no result row the count is 0.
    return row ? int(row->int64(QStringLiteral("n"))) : 0;
}

void HistorySyncBookkeeping::applyRemoteHistory(Database& db, const std::vector<HourlyAggregate>& aggregates,
                                                const std::vector<HourlyAggregateDeletionTombstone>& tombstones) {
    // The order matters: the tombstones must be in place before the aggregates merge, so that an
    // aggregate in the same download that is not newer than its tombstone is skipped.
    mergeTombstones(db, tombstones);
    mergeRemoteAggregates(db, aggregates);
}

void HistorySyncBookkeeping::mergeRemoteAggregates(Database& db, const std::vector<HourlyAggregate>& aggregates) {
    for (const HourlyAggregate& incoming : aggregates) {
        const auto tombstone = storedByKey<HourlyAggregateDeletionTombstone>(db, incoming);
        // On equal stamps the tombstone wins, which agrees with mergeTombstones deleting an
        // aggregate of equal stamp.
        if (tombstone && tombstone->sourceUpdatedAt >= incoming.sourceUpdatedAt) continue;
        const auto stored = storedByKey<HourlyAggregate>(db, incoming);
        if (!stored) {
            insertRecord(db, incoming);
        } else if (incoming.sourceUpdatedAt >= stored->sourceUpdatedAt) {
            overwrite(db, incoming, stored->id);
        }
    }
}

void HistorySyncBookkeeping::markHourlyAggregatesSynced(Database& db, const std::vector<QUuid>& ids,
                                                        const QDateTime& syncedAt) {
    mark<HourlyAggregate>(db, ids, syncedAt);
}

void HistorySyncBookkeeping::markDeletionTombstonesSynced(Database& db, const std::vector<QUuid>& ids,
                                                          const QDateTime& syncedAt) {
    mark<HourlyAggregateDeletionTombstone>(db, ids, syncedAt);
}

template <typename Record>
void HistorySyncBookkeeping::mark(Database& db, const std::vector<QUuid>& ids, const QDateTime& syncedAt) {
    // The remembered versions are copied under the lock so that the reads and updates below run
    // without holding the mutex.
    std::vector<std::pair<QUuid, std::optional<RecordValues>>> marks;
    {
        std::lock_guard lock(mutex_);
        for (const QUuid& id : ids) {
            const auto it = versions<Record>().constFind(id);
            marks.emplace_back(id, it == versions<Record>().constEnd() ? std::nullopt
                                                                       : std::optional<RecordValues>(*it));
        }
    }
    const QString table = QLatin1String(Record::databaseTableName);
    const QString select = QStringLiteral("SELECT * FROM %1 WHERE id = ?").arg(table);
    // The version that was read is confirmed: synced, even when its stamp lies
    // ahead of the clock that marks it.
    const QString confirm =
        QStringLiteral("UPDATE %1 SET lastSyncedAt = MAX(?, sourceUpdatedAt) WHERE id = ?").arg(table);
    const QString markAny = QStringLiteral("UPDATE %1 SET lastSyncedAt = ? WHERE id = ?").arg(table);
    for (const auto& [id, version] : marks) {
        if (!version) {
            // A row not handed out by a pending read gets syncedAt as it is; if its
            // sourceUpdatedAt is later, it stays pending.
            db.execute(markAny, {syncedAt, id});
            continue;
        }
        const auto current = fetchOneRecord<Record>(db, select, {id});
        // MAX lifts lastSyncedAt to the row's own stamp. For example, with sourceUpdatedAt
        // 12:00:05 and syncedAt 12:00:03, lastSyncedAt becomes 12:00:05 and the row is no longer
        // pending. A row that changed since it was read, or is gone, is left untouched, so it is
        // read again.
        if (current && versionOf(*current) == *version) db.execute(confirm, {syncedAt, id});
    }
    std::lock_guard lock(mutex_);
    // An entry is dropped only while it still equals the version this mark used. A pending read
    // that ran in between stored a newer version, and that entry must stay for its own mark.
    for (const auto& [id, version] : marks) {
        const auto it = versions<Record>().find(id);
        if (version && it != versions<Record>().end() && *it == *version) versions<Record>().erase(it);
    }
}

}  // namespace alignetta
