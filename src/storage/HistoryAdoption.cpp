#include "storage/HistoryAdoption.h"

#include "model/HourlyAggregate.h"
#include "model/RecordPersistence.h"
#include "storage/HourTally.h"

#include <QUuid>

#include <algorithm>

namespace alignetta::history {

namespace {

HourlyAggregate mergedRow(const HourlyAggregate& target, const HourlyAggregate& source, const QString& scope) {
    HourlyAggregate row = target;
    row.accountScopeID = scope;
    const std::int64_t count = target.sampleCount + source.sampleCount;
    const double divisor = count >= 1 ? double(count) : 1.0;
    auto mean = [&](double a, double b) {
        return (a * double(target.sampleCount) + b * double(source.sampleCount)) / divisor;
    };
    row.avgPostureStrain = mean(target.avgPostureStrain, source.avgPostureStrain);
    row.avgForwardHeadScore = mean(target.avgForwardHeadScore, source.avgForwardHeadScore);
    row.avgBodyLeanScore = mean(target.avgBodyLeanScore, source.avgBodyLeanScore);
    row.avgShoulderRoundingScore = mean(target.avgShoulderRoundingScore, source.avgShoulderRoundingScore);
    row.avgNeckAngleScore = mean(target.avgNeckAngleScore, source.avgNeckAngleScore);
    row.avgNeckLoadLbs = mean(target.avgNeckLoadLbs, source.avgNeckLoadLbs);
    row.sampleCount = count;
    row.sessionCount += source.sessionCount;
    row.activeMinutes += source.activeMinutes;
    row.lowStrainMinutes += source.lowStrainMinutes;
    row.moderateStrainMinutes += source.moderateStrainMinutes;
    row.highStrainMinutes += source.highStrainMinutes;
    row.reminderCount += source.reminderCount;
    row.dominantSeverity =
        SeverityLevel::forStrainMinutes(row.lowStrainMinutes, row.moderateStrainMinutes, row.highStrainMinutes);
    row.dominantStrainMetric = hourly::dominantStrainMetric(row.avgForwardHeadScore, row.avgBodyLeanScore,
                                                            row.avgShoulderRoundingScore, row.avgNeckAngleScore);
    row.sourceUpdatedAt = std::max(target.sourceUpdatedAt, source.sourceUpdatedAt);
    row.lastSyncedAt.reset();
    return row;
}

const QString kSelectSource = QStringLiteral(
    "SELECT * FROM %1 WHERE accountScopeID = ? AND sourceDeviceID = ? ORDER BY hourBucket");
const QString kSelectTarget =
    QStringLiteral("SELECT * FROM %1 WHERE accountScopeID = ? AND sourceDeviceID = ? AND hourBucket = ?");

}  // namespace

void adoptLocalHistory(Database& db, const QString& scope, const QString& device) {
    const QString source = QStringLiteral("local:") + device;

    const QString aggregates = QLatin1String(HourlyAggregate::databaseTableName);
    for (const HourlyAggregate& row :
         fetchRecords<HourlyAggregate>(db, kSelectSource.arg(aggregates), {source, device})) {
        const auto existing =
            fetchOneRecord<HourlyAggregate>(db, kSelectTarget.arg(aggregates), {scope, device, row.hourBucket});
        if (existing) {
            updateRecord(db, mergedRow(*existing, row, scope));
        } else {
            HourlyAggregate moved = row;
            moved.id = QUuid::createUuid();
            moved.accountScopeID = scope;
            moved.lastSyncedAt.reset();
            insertRecord(db, moved);
        }
        db.execute(QStringLiteral("DELETE FROM hourly_aggregates WHERE id = ?"), {row.id});
    }

    const QString tombstones = QLatin1String(HourlyAggregateDeletionTombstone::databaseTableName);
    for (const HourlyAggregateDeletionTombstone& row :
         fetchRecords<HourlyAggregateDeletionTombstone>(db, kSelectSource.arg(tombstones), {source, device})) {
        auto existing = fetchOneRecord<HourlyAggregateDeletionTombstone>(db, kSelectTarget.arg(tombstones),
                                                                         {scope, device, row.hourBucket});
        if (existing) {
            existing->deletedAt = std::max(existing->deletedAt, row.deletedAt);
            existing->sourceUpdatedAt = std::max(existing->sourceUpdatedAt, row.sourceUpdatedAt);
            existing->lastSyncedAt.reset();
            updateRecord(db, *existing);
        } else {
            HourlyAggregateDeletionTombstone moved = row;
            moved.id = QUuid::createUuid();
            moved.accountScopeID = scope;
            moved.lastSyncedAt.reset();
            insertRecord(db, moved);
        }
        db.execute(QStringLiteral("DELETE FROM hourly_aggregate_deletion_tombstones WHERE id = ?"), {row.id});
    }

    db.execute(QStringLiteral("UPDATE posture_samples SET accountScopeID = ? WHERE accountScopeID = ?"),
               {scope, source});
    db.execute(QStringLiteral("UPDATE reminder_events SET accountScopeID = ? WHERE accountScopeID = ?"),
               {scope, source});
}

}  // namespace alignetta::history
