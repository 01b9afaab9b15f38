/*
 * Deletes stored history. Pending tombstones are written first, from the current aggregates of one
 * scope and device. Then whole tables are emptied across every scope. deleteAllData runs
 * deleteHistory and then clears settings-like tables as well.
 */
#include "storage/HistoryDeletion.h"

#include "model/HourlyAggregate.h"
#include "model/RecordPersistence.h"
#include "storage/HourTally.h"

#include <QUuid>

namespace alignetta::history {

void writeDeletionTombstones(Database& db, const QString& scope, const QString& device, const QDateTime& now) {
    // Signed-out scopes get no tombstones, but deleteHistory still empties their tables.
    if (scope.startsWith(QLatin1String("local:"))) return;
    const std::vector<HourlyAggregate> aggregates = fetchRecords<HourlyAggregate>(
        db, QStringLiteral("SELECT * FROM hourly_aggregates WHERE accountScopeID = ? AND sourceDeviceID = ?"),
        {scope, device});
    for (const HourlyAggregate& aggregate : aggregates) {
        // Both time stamps are set to now and the sync stamp is left empty, so the tombstone waits
        // for upload.
        HourlyAggregateDeletionTombstone tombstone{QUuid::createUuid(), scope, device, aggregate.hourBucket,
                                                   aggregate.bucketTimeZoneID, now, now, std::nullopt};
        const auto existing =
            hourly::storedRowOfKey<HourlyAggregateDeletionTombstone>(db, scope, device, aggregate.hourBucket);
        hourly::insertOrOverwrite(db, tombstone, existing);
    }
}

void deleteHistory(Database& db, const QString& scope, const QString& device, const QDateTime& now) {
    writeDeletionTombstones(db, scope, device, now);
    // The tombstones must be written before hourly_aggregates is emptied, because they are built
    // from its rows.
    for (const char* table : {"posture_samples", "hourly_aggregates", "sessions", "reminder_events"})
        db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
}

void deleteAllData(Database& db, const QString& scope, const QString& device, const QDateTime& now) {
    deleteHistory(db, scope, device, now);
    for (const char* table : {"calibration_baselines", "user_settings", "feature_request_collection_completions"})
        db.execute(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
}

}  // namespace alignetta::history
