/*
 * Moves this device's rows from its local scope into a target scope. Aggregates and tombstones are
 * read hour by hour for the device. Each one either merges into the target's row with the same
 * scope, device and hour, or is copied there under a fresh id. The source row is then deleted by
 * its own id. Posture samples and reminder events need no per-row merge and only have their scope
 * column rewritten. Every aggregate or tombstone written to the target has lastSyncedAt cleared,
 * so it is pending upload.
 */
#include "storage/HistoryAdoption.h"

#include "model/HourlyAggregate.h"
#include "model/RecordPersistence.h"
#include "storage/HourTally.h"
#include "storage/StoreIdentity.h"

#include <QUuid>

#include <algorithm>
#include <array>

namespace alignetta::history {

namespace {

// Keeps the target's id and non-figure fields, takes figures combined from both rows through
// mergeFigures, and takes the later of the two update stamps.
HourlyAggregate mergedRow(const HourlyAggregate& target, const HourlyAggregate& source, const QString& scope) {
    HourlyAggregate row = target;
    row.accountScopeID = scope;
    const std::array<HourlyAggregate, 2> both{target, source};
    hourly::mergeFigures(row, both);
    row.sourceUpdatedAt = std::max(target.sourceUpdatedAt, source.sourceUpdatedAt);
    row.lastSyncedAt.reset();
    return row;
}

// The source row as a new row of the target scope, pending upload.
template <typename Record>
void insertUnderScope(Database& db, Record row, const QString& scope) {
    // A fresh id keeps the copy apart from the source row, which is deleted by its old id right
    // after the insert.
    row.id = QUuid::createUuid();
    row.accountScopeID = scope;
    row.lastSyncedAt.reset();
    insertRecord(db, row);
}

const QString kSelectSource = QStringLiteral(
    "SELECT * FROM %1 WHERE accountScopeID = ? AND sourceDeviceID = ? ORDER BY hourBucket");

}  // namespace

void adoptLocalHistory(Database& db, const QString& scope, const QString& device) {
    const QString source = storeidentity::localScopeID(device);

    const QString aggregates = QLatin1String(HourlyAggregate::databaseTableName);
    for (const HourlyAggregate& row :
         fetchRecords<HourlyAggregate>(db, kSelectSource.arg(aggregates), {source, device})) {
        // The lookup uses the target scope with the same device and hour, so other devices' rows
        // in the target are never merged into.
        const auto existing = hourly::storedRowOfKey<HourlyAggregate>(db, scope, device, row.hourBucket);
        if (existing) {
            updateRecord(db, mergedRow(*existing, row, scope));
        } else {
            insertUnderScope(db, row, scope);
        }
        db.execute(QStringLiteral("DELETE FROM hourly_aggregates WHERE id = ?"), {row.id});
    }

    const QString tombstones = QLatin1String(HourlyAggregateDeletionTombstone::databaseTableName);
    for (const HourlyAggregateDeletionTombstone& row :
         fetchRecords<HourlyAggregateDeletionTombstone>(db, kSelectSource.arg(tombstones), {source, device})) {
        auto existing = hourly::storedRowOfKey<HourlyAggregateDeletionTombstone>(db, scope, device, row.hourBucket);
        if (existing) {
            // Both stamps take the later value, so adopting a tombstone never moves its deletion
            // or update time backwards.
            existing->deletedAt = std::max(existing->deletedAt, row.deletedAt);
            existing->sourceUpdatedAt = std::max(existing->sourceUpdatedAt, row.sourceUpdatedAt);
            existing->lastSyncedAt.reset();
            updateRecord(db, *existing);
        } else {
            insertUnderScope(db, row, scope);
        }
        db.execute(QStringLiteral("DELETE FROM hourly_aggregate_deletion_tombstones WHERE id = ?"), {row.id});
    }

    db.execute(QStringLiteral("UPDATE posture_samples SET accountScopeID = ? WHERE accountScopeID = ?"),
               {scope, source});
    db.execute(QStringLiteral("UPDATE reminder_events SET accountScopeID = ? WHERE accountScopeID = ?"),
               {scope, source});
}

}  // namespace alignetta::history
