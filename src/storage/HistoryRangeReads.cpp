/*
 * Read-only queries over stored history for a span of time, each returning rows in time order. The
 * hourly read folds every run of rows sharing one hour, such as rows from several devices, into a
 * single row. mergeHourlyAggregates does the same for a map the caller has already grouped. Both
 * paths go through mergeRows. The other reads are a single ordered query each.
 */
#include "storage/HistoryRangeReads.h"

#include "model/RecordPersistence.h"
#include "storage/HourTally.h"
#include "storage/HourlyAggregateRows.h"

#include <QUuid>

#include <algorithm>
#include <span>

namespace alignetta::historyreads {

std::vector<PostureSample> todaySamples(Database& db, const QString& scope, const QDateTime& startOfToday) {
    return fetchRecords<PostureSample>(
        db,
        QStringLiteral("SELECT * FROM posture_samples WHERE accountScopeID = ? AND timestamp >= ? ORDER BY timestamp"),
        {scope, startOfToday});
}

namespace {

// The merge of two or more rows of one hour.
HourlyAggregate mergeRows(const QDateTime& hour, std::span<const HourlyAggregate> rows, const QString& scope) {
    HourlyAggregate merged;
    merged.id = QUuid::createUuid();
    merged.accountScopeID = scope;
    merged.sourceDeviceID = QStringLiteral("merged");
    merged.hourBucket = hour;
    // front() needs at least one row. Both callers pass two or more, and the first row's time zone
    // stands for the whole hour.
    merged.bucketTimeZoneID = rows.front().bucketTimeZoneID;
    hourly::mergeFigures(merged, rows);
    for (const HourlyAggregate& row : rows) {
        // The merged stamp starts invalid, takes the first row's stamp, then any later one, so the
        // newest update wins.
        if (!merged.sourceUpdatedAt.isValid() || row.sourceUpdatedAt > merged.sourceUpdatedAt)
            merged.sourceUpdatedAt = row.sourceUpdatedAt;
        // Keeps the earliest sync stamp among rows that were synced. It stays empty only when no
        // row was ever synced.
        if (row.lastSyncedAt && (!merged.lastSyncedAt || *row.lastSyncedAt < *merged.lastSyncedAt))
            merged.lastSyncedAt = row.lastSyncedAt;
    }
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
    // Example: hours A, A, B give runs [0,2) and [2,3). The two A rows are merged, and B is moved
    // across unchanged.
    for (size_t first = 0; first < rows.size();) {
        size_t end = first + 1;
        while (end < rows.size() && rows[end].hourBucket == rows[first].hourBucket) ++end;
        if (end - first == 1) {
            // A lone row is moved as it is, keeping its own id and device rather than becoming
            // "merged".
            result.push_back(std::move(rows[first]));
        } else {
            result.push_back(mergeRows(rows[first].hourBucket, std::span(rows).subspan(first, end - first), scope));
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
    // A single row is returned as a copy with its own id and device. Only two or more rows produce
    // a new merged row.
    if (rows.size() == 1) return rows.front();
    return mergeRows(hour, rows, scope);
}

std::vector<ReminderEvent> reminderEvents(Database& db, const QString& scope, const QDateTime& from,
                                          const QDateTime& to) {
    // Both ends are inclusive here, unlike the half-open hour range of hourlyAggregates.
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
