#pragma once

#include "model/Enumerations.h"
#include "model/RowCoding.h"

#include <QDateTime>
#include <QHashFunctions>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace alignetta {

// One clock hour of one history scope as recorded on one device; a row of
// `hourly_aggregates`, unique on (accountScopeID, sourceDeviceID, hourBucket).
struct HourlyAggregate {
    static constexpr const char* databaseTableName = "hourly_aggregates";

    QUuid id;  // kept when the row is recomputed or overwritten
    QString accountScopeID;
    QString sourceDeviceID;  // "merged" on unsaved rows merged across devices
    QDateTime hourBucket;    // start of the local clock hour
    QString bucketTimeZoneID;
    double avgPostureStrain = 0;
    double avgForwardHeadScore = 0;
    double avgBodyLeanScore = 0;
    double avgShoulderRoundingScore = 0;
    double avgNeckAngleScore = 0;
    double avgNeckLoadLbs = 0;
    std::int64_t sampleCount = 0;
    std::int64_t sessionCount = 0;
    std::int64_t activeMinutes = 0;
    std::int64_t lowStrainMinutes = 0;
    std::int64_t moderateStrainMinutes = 0;
    std::int64_t highStrainMinutes = 0;
    SeverityLevel dominantSeverity = SeverityLevel::green;
    StrainMetricType dominantStrainMetric = StrainMetricType::forwardHeadLean;
    std::int64_t reminderCount = 0;
    // The only stamp merges compare (last writer wins).
    QDateTime sourceUpdatedAt;
    // Pending upload while absent or earlier than sourceUpdatedAt.
    std::optional<QDateTime> lastSyncedAt;

    // The columns, one per field and named like it, in field order.
    template <typename Self, typename Visit>
    static void forEachField(Self& record, Visit&& visit) {
        visit("id", record.id);
        visit("accountScopeID", record.accountScopeID);
        visit("sourceDeviceID", record.sourceDeviceID);
        visit("hourBucket", record.hourBucket);
        visit("bucketTimeZoneID", record.bucketTimeZoneID);
        visit("avgPostureStrain", record.avgPostureStrain);
        visit("avgForwardHeadScore", record.avgForwardHeadScore);
        visit("avgBodyLeanScore", record.avgBodyLeanScore);
        visit("avgShoulderRoundingScore", record.avgShoulderRoundingScore);
        visit("avgNeckAngleScore", record.avgNeckAngleScore);
        visit("avgNeckLoadLbs", record.avgNeckLoadLbs);
        visit("sampleCount", record.sampleCount);
        visit("sessionCount", record.sessionCount);
        visit("activeMinutes", record.activeMinutes);
        visit("lowStrainMinutes", record.lowStrainMinutes);
        visit("moderateStrainMinutes", record.moderateStrainMinutes);
        visit("highStrainMinutes", record.highStrainMinutes);
        visit("dominantSeverity", record.dominantSeverity);
        visit("dominantStrainMetric", record.dominantStrainMetric);
        visit("reminderCount", record.reminderCount);
        visit("sourceUpdatedAt", record.sourceUpdatedAt);
        visit("lastSyncedAt", record.lastSyncedAt);
    }

    // Row codec. Decoding is strict: a missing or NULL required column, a
    // value of the wrong form or an unknown enumeration text throws a
    // decoding DatabaseError.
    RecordValues rowValues() const { return rowcoding::encodeRecord(*this); }
    static HourlyAggregate fromRow(const Row& row) { return rowcoding::decodeRecord<HourlyAggregate>(row); }
};

// The record that the aggregate of one (scope, device, hour) was deleted; a
// row of `hourly_aggregate_deletion_tombstones`, unique on the same key.
struct HourlyAggregateDeletionTombstone {
    static constexpr const char* databaseTableName = "hourly_aggregate_deletion_tombstones";

    QUuid id;
    QString accountScopeID;
    QString sourceDeviceID;
    QDateTime hourBucket;
    QString bucketTimeZoneID;
    QDateTime deletedAt;
    QDateTime sourceUpdatedAt;
    std::optional<QDateTime> lastSyncedAt;

    // The columns, one per field and named like it, in field order.
    template <typename Self, typename Visit>
    static void forEachField(Self& record, Visit&& visit) {
        visit("id", record.id);
        visit("accountScopeID", record.accountScopeID);
        visit("sourceDeviceID", record.sourceDeviceID);
        visit("hourBucket", record.hourBucket);
        visit("bucketTimeZoneID", record.bucketTimeZoneID);
        visit("deletedAt", record.deletedAt);
        visit("sourceUpdatedAt", record.sourceUpdatedAt);
        visit("lastSyncedAt", record.lastSyncedAt);
    }

    // Row codec. Decoding is strict: a missing or NULL required column, a
    // value of the wrong form or an unknown enumeration text throws a
    // decoding DatabaseError.
    RecordValues rowValues() const { return rowcoding::encodeRecord(*this); }
    static HourlyAggregateDeletionTombstone fromRow(const Row& row) { return rowcoding::decodeRecord<HourlyAggregateDeletionTombstone>(row); }
};

// One hour of one scope: compaction groups samples by it.
struct ScopeHourKey {
    QString accountScopeID;
    QDateTime hourStart;
    friend bool operator==(const ScopeHourKey&, const ScopeHourKey&) = default;
};

// One hour of one scope whose aggregate must be rebuilt.
struct ScopeHourRefreshKey {
    QString accountScopeID;
    QDateTime hourBucket;
    friend bool operator==(const ScopeHourRefreshKey&, const ScopeHourRefreshKey&) = default;
};

namespace detail {
// Scope text (exact, case-sensitive) then the instant.
inline std::size_t scopeHourHash(const QString& scope, const QDateTime& instant) {
    const std::size_t first = qHash(scope);
    const std::size_t second = std::hash<qint64>{}(instant.isValid() ? instant.toMSecsSinceEpoch() : 0);
    return first ^ (second + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}
}  // namespace detail

}  // namespace alignetta

template <>
struct std::hash<alignetta::ScopeHourKey> {
    std::size_t operator()(const alignetta::ScopeHourKey& key) const noexcept {
        return alignetta::detail::scopeHourHash(key.accountScopeID, key.hourStart);
    }
};

template <>
struct std::hash<alignetta::ScopeHourRefreshKey> {
    std::size_t operator()(const alignetta::ScopeHourRefreshKey& key) const noexcept {
        return alignetta::detail::scopeHourHash(key.accountScopeID, key.hourBucket);
    }
};
