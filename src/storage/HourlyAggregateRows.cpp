/*
 * Turns the rows of a caller-supplied statement over hourly_aggregates into HourlyAggregate
 * values. Each column's position is looked up by name on the first row and reused for every later
 * row, so the statement may select the columns in any order. Every value is decoded strictly
 * through columns::Reader, and a missing required column or an unknown enumeration text is
 * reported through the reader, naming the column. Scope, device and zone texts that repeat across
 * rows are passed through per-call text caches.
 */
#include "storage/HourlyAggregateRows.h"

#include "storage/StatementColumns.h"

#include <sqlite3.h>

#include <array>

namespace alignetta::hourly {

namespace {

// Kept in the same order as kNames; fieldCount sizes both that array and the position table built
// in fetchHourlyAggregates.
enum Field {
    id, accountScopeID, sourceDeviceID, hourBucket, bucketTimeZoneID, avgPostureStrain, avgForwardHeadScore,
    avgBodyLeanScore, avgShoulderRoundingScore, avgNeckAngleScore, avgNeckLoadLbs, sampleCount, sessionCount,
    activeMinutes, lowStrainMinutes, moderateStrainMinutes, highStrainMinutes, dominantSeverity,
    dominantStrainMetric, reminderCount, sourceUpdatedAt, lastSyncedAt, fieldCount
};

constexpr std::array<const char*, fieldCount> kNames = {
    "id", "accountScopeID", "sourceDeviceID", "hourBucket", "bucketTimeZoneID", "avgPostureStrain",
    "avgForwardHeadScore", "avgBodyLeanScore", "avgShoulderRoundingScore", "avgNeckAngleScore", "avgNeckLoadLbs",
    "sampleCount", "sessionCount", "activeMinutes", "lowStrainMinutes", "moderateStrainMinutes",
    "highStrainMinutes", "dominantSeverity", "dominantStrainMetric", "reminderCount", "sourceUpdatedAt",
    "lastSyncedAt"};

const char* const kTable = "hourly_aggregates";

template <typename Enum>
Enum enumeration(const columns::Reader& row, int index, const char* column) {
    const QByteArrayView bytes = row.textBytes(index, column);
    const QString text = QString::fromUtf8(bytes);
    if (auto value = Enum::fromRawValue(text)) return *value;
    row.fail(column, QStringLiteral("cannot initialize %1 from invalid raw value \"%2\"")
                         .arg(QLatin1String(Enum::typeName()), text));
}

QDateTime utcDate(std::int64_t ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

}  // namespace

std::vector<HourlyAggregate> fetchHourlyAggregates(Database& db, const QString& sql, const Arguments& arguments) {
    std::vector<HourlyAggregate> rows;
    // Only a capacity hint: a statement with more rows still grows the vector, and one with no
    // rows returns it empty.
    rows.reserve(1024);
    std::array<int, fieldCount> at{};
    // Set after the first row has been mapped, so the name lookups run once per call rather than
    // once per row.
    bool mapped = false;
    columns::TextCache scopes, devices, zones;
    db.forEachRow(sql, arguments, [&](sqlite3_stmt* s) {
        const columns::Reader row(s, kTable);
        if (!mapped) {
            for (int f = 0; f < fieldCount; ++f) {
                // columnIndex gives a negative position for an absent column; only lastSyncedAt is
                // allowed to be absent.
                at[size_t(f)] = columns::columnIndex(s, kNames[size_t(f)]);
                // An absent lastSyncedAt reads as never synced, like NULL.
                if (at[size_t(f)] < 0 && f != lastSyncedAt)
                    row.fail(kNames[size_t(f)], QStringLiteral("no such column"));
            }
            mapped = true;
        }
        auto i = [&](Field f) { return at[size_t(f)]; };
        auto n = [](Field f) { return kNames[size_t(f)]; };
        HourlyAggregate& r = rows.emplace_back();
        r.id = row.uuid(i(id), n(id));
        r.accountScopeID = scopes.get(row.textBytes(i(accountScopeID), n(accountScopeID)));
        r.sourceDeviceID = devices.get(row.textBytes(i(sourceDeviceID), n(sourceDeviceID)));
        // Stored stamps are read as milliseconds since the epoch and rebuilt as UTC QDateTime
        // values.
        r.hourBucket = utcDate(row.dateMs(i(hourBucket), n(hourBucket)));
        r.bucketTimeZoneID = zones.get(row.textBytes(i(bucketTimeZoneID), n(bucketTimeZoneID)));
        r.avgPostureStrain = row.real(i(avgPostureStrain), n(avgPostureStrain));
        r.avgForwardHeadScore = row.real(i(avgForwardHeadScore), n(avgForwardHeadScore));
        r.avgBodyLeanScore = row.real(i(avgBodyLeanScore), n(avgBodyLeanScore));
        r.avgShoulderRoundingScore = row.real(i(avgShoulderRoundingScore), n(avgShoulderRoundingScore));
        r.avgNeckAngleScore = row.real(i(avgNeckAngleScore), n(avgNeckAngleScore));
        r.avgNeckLoadLbs = row.real(i(avgNeckLoadLbs), n(avgNeckLoadLbs));
        r.sampleCount = row.integer(i(sampleCount), n(sampleCount));
        r.sessionCount = row.integer(i(sessionCount), n(sessionCount));
        r.activeMinutes = row.integer(i(activeMinutes), n(activeMinutes));
        r.lowStrainMinutes = row.integer(i(lowStrainMinutes), n(lowStrainMinutes));
        r.moderateStrainMinutes = row.integer(i(moderateStrainMinutes), n(moderateStrainMinutes));
        r.highStrainMinutes = row.integer(i(highStrainMinutes), n(highStrainMinutes));
        r.dominantSeverity = enumeration<SeverityLevel>(row, i(dominantSeverity), n(dominantSeverity));
        r.dominantStrainMetric = enumeration<StrainMetricType>(row, i(dominantStrainMetric), n(dominantStrainMetric));
        r.reminderCount = row.integer(i(reminderCount), n(reminderCount));
        r.sourceUpdatedAt = utcDate(row.dateMs(i(sourceUpdatedAt), n(sourceUpdatedAt)));
        // A position of -1 means the statement did not select lastSyncedAt; the field then stays
        // unset, exactly as it does for a stored NULL.
        if (i(lastSyncedAt) >= 0) {
            if (auto ms = row.optionalDateMs(i(lastSyncedAt), n(lastSyncedAt))) r.lastSyncedAt = utcDate(*ms);
        }
    });
    return rows;
}

}  // namespace alignetta::hourly
