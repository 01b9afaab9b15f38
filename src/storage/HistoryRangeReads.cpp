#include "storage/HistoryRangeReads.h"

#include "model/RecordPersistence.h"
#include "storage/HourTally.h"
#include "storage/HourlyAggregateRows.h"

#include <QUuid>

#include <algorithm>

namespace alignetta::historyreads {

std::vector<PostureSample> todaySamples(Database& db, const QString& scope, const QDateTime& startOfToday) {
    return fetchRecords<PostureSample>(
        db,
        QStringLiteral("SELECT * FROM posture_samples WHERE accountScopeID = ? AND timestamp >= ? ORDER BY timestamp"),
        {scope, startOfToday});
}

namespace {

// The merge of two or more rows of one hour.
HourlyAggregate mergeRows(const QDateTime& hour, const HourlyAggregate* rows, size_t count, const QString& scope) {
    HourlyAggregate merged;
    merged.id = QUuid::createUuid();
    merged.accountScopeID = scope;
    merged.sourceDeviceID = QStringLiteral("merged");
    merged.hourBucket = hour;
    merged.bucketTimeZoneID = rows[0].bucketTimeZoneID;
    double strain = 0, forwardHead = 0, bodyLean = 0, shoulderRounding = 0, neckAngle = 0, neckLoad = 0;
    for (size_t i = 0; i < count; ++i) {
        const HourlyAggregate& row = rows[i];
        const double weight = double(row.sampleCount);
        strain += row.avgPostureStrain * weight;
        forwardHead += row.avgForwardHeadScore * weight;
        bodyLean += row.avgBodyLeanScore * weight;
        shoulderRounding += row.avgShoulderRoundingScore * weight;
        neckAngle += row.avgNeckAngleScore * weight;
        neckLoad += row.avgNeckLoadLbs * weight;
        merged.sampleCount += row.sampleCount;
        merged.sessionCount += row.sessionCount;
        merged.activeMinutes += row.activeMinutes;
        merged.lowStrainMinutes += row.lowStrainMinutes;
        merged.moderateStrainMinutes += row.moderateStrainMinutes;
        merged.highStrainMinutes += row.highStrainMinutes;
        merged.reminderCount += row.reminderCount;
        if (!merged.sourceUpdatedAt.isValid() || row.sourceUpdatedAt > merged.sourceUpdatedAt)
            merged.sourceUpdatedAt = row.sourceUpdatedAt;
        if (row.lastSyncedAt && (!merged.lastSyncedAt || *row.lastSyncedAt < *merged.lastSyncedAt))
            merged.lastSyncedAt = row.lastSyncedAt;
    }
    const double divisor = merged.sampleCount >= 1 ? double(merged.sampleCount) : 1.0;
    merged.avgPostureStrain = strain / divisor;
    merged.avgForwardHeadScore = forwardHead / divisor;
    merged.avgBodyLeanScore = bodyLean / divisor;
    merged.avgShoulderRoundingScore = shoulderRounding / divisor;
    merged.avgNeckAngleScore = neckAngle / divisor;
    merged.avgNeckLoadLbs = neckLoad / divisor;
    merged.dominantSeverity =
        SeverityLevel::forStrainMinutes(merged.lowStrainMinutes, merged.moderateStrainMinutes, merged.highStrainMinutes);
    merged.dominantStrainMetric =
        hourly::dominantStrainMetric(merged.avgForwardHeadScore, merged.avgBodyLeanScore,
                                     merged.avgShoulderRoundingScore, merged.avgNeckAngleScore);
    return merged;
}

}  // namespace

std::vector<HourlyAggregate> hourlyAggregates(Database& db, const QString& scope, const QDateTime& from,
                                              const QDateTime& to) {
    std::vector<HourlyAggregate> rows = hourly::fetchHourlyAggregates(
        db,
        QStringLiteral("SELECT * FROM hourly_aggregates WHERE accountScopeID = ? AND hourBucket >= ? AND "
                       "hourBucket < ? ORDER BY hourBucket"),
        {scope, from, to});
    // The rows come ordered by hour: each run of one hour becomes one row.
    std::vector<HourlyAggregate> result;
    result.reserve(rows.size());
    for (size_t first = 0; first < rows.size();) {
        size_t end = first + 1;
        while (end < rows.size() && rows[end].hourBucket == rows[first].hourBucket) ++end;
        if (end - first == 1) {
            result.push_back(std::move(rows[first]));
        } else {
            result.push_back(mergeRows(rows[first].hourBucket, &rows[first], end - first, scope));
        }
        first = end;
    }
    return result;
}

std::optional<HourlyAggregate> mergeHourlyAggregates(const QDateTime& hour,
                                                     const std::map<QDateTime, std::vector<HourlyAggregate>>& groups,
                                                     const QString& scope) {
    const auto found = groups.find(hour);
    if (found == groups.end() || found->second.empty()) return std::nullopt;
    const std::vector<HourlyAggregate>& rows = found->second;
    if (rows.size() == 1) return rows.front();
    return mergeRows(hour, rows.data(), rows.size(), scope);
}

std::vector<ReminderEvent> reminderEvents(Database& db, const QString& scope, const QDateTime& from,
                                          const QDateTime& to) {
    return fetchRecords<ReminderEvent>(db,
                                       QStringLiteral("SELECT * FROM reminder_events WHERE accountScopeID = ? AND "
                                                      "timestamp >= ? AND timestamp <= ? ORDER BY timestamp"),
                                       {scope, from, to});
}

std::vector<Session> sessions(Database& db, const QDateTime& from, const QDateTime& to) {
    return fetchRecords<Session>(
        db, QStringLiteral("SELECT * FROM sessions WHERE startedAt >= ? AND startedAt <= ? ORDER BY startedAt"),
        {from, to});
}

}  // namespace alignetta::historyreads
