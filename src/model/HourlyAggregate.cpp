/*
 * Encodes hourly aggregates and their deletion tombstones into column maps for the database, and
 * decodes fetched rows back column by column. Each encoder lists every field under the column of
 * the same name, and each decoder reads the same names back with typed accessors. Adding a field
 * therefore means changing the struct, its encoder and its decoder together. Enumerations are
 * written as their rawValue() and read back through rowcoding::enumeration, which is also given
 * the table name. The tombstone shares the aggregate's key columns (scope, device, hour bucket,
 * time zone) and adds deletedAt.
 */
#include "model/HourlyAggregate.h"

#include "model/RowCoding.h"

namespace alignetta {

// The two enumerations are wrapped in DatabaseValue from their rawValue(). Every other field goes
// into the map directly, keyed by its own name.
RecordValues HourlyAggregate::rowValues() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("accountScopeID"), accountScopeID},
        {QStringLiteral("sourceDeviceID"), sourceDeviceID},
        {QStringLiteral("hourBucket"), hourBucket},
        {QStringLiteral("bucketTimeZoneID"), bucketTimeZoneID},
        {QStringLiteral("avgPostureStrain"), avgPostureStrain},
        {QStringLiteral("avgForwardHeadScore"), avgForwardHeadScore},
        {QStringLiteral("avgBodyLeanScore"), avgBodyLeanScore},
        {QStringLiteral("avgShoulderRoundingScore"), avgShoulderRoundingScore},
        {QStringLiteral("avgNeckAngleScore"), avgNeckAngleScore},
        {QStringLiteral("avgNeckLoadLbs"), avgNeckLoadLbs},
        {QStringLiteral("sampleCount"), sampleCount},
        {QStringLiteral("sessionCount"), sessionCount},
        {QStringLiteral("activeMinutes"), activeMinutes},
        {QStringLiteral("lowStrainMinutes"), lowStrainMinutes},
        {QStringLiteral("moderateStrainMinutes"), moderateStrainMinutes},
        {QStringLiteral("highStrainMinutes"), highStrainMinutes},
        {QStringLiteral("dominantSeverity"), DatabaseValue(dominantSeverity.rawValue())},
        {QStringLiteral("dominantStrainMetric"), DatabaseValue(dominantStrainMetric.rawValue())},
        {QStringLiteral("reminderCount"), reminderCount},
        {QStringLiteral("sourceUpdatedAt"), sourceUpdatedAt},
        {QStringLiteral("lastSyncedAt"), lastSyncedAt},
    };
}

// Each column is read through the accessor that matches the field's type: uuid, text, date, real
// or int64. A column that fails to decode throws, so no partly filled record ever reaches the
// caller.
HourlyAggregate HourlyAggregate::fromRow(const Row& row) {
    HourlyAggregate record;
    record.id = row.uuid(QStringLiteral("id"));
    record.accountScopeID = row.text(QStringLiteral("accountScopeID"));
    record.sourceDeviceID = row.text(QStringLiteral("sourceDeviceID"));
    record.hourBucket = row.date(QStringLiteral("hourBucket"));
    record.bucketTimeZoneID = row.text(QStringLiteral("bucketTimeZoneID"));
    record.avgPostureStrain = row.real(QStringLiteral("avgPostureStrain"));
    record.avgForwardHeadScore = row.real(QStringLiteral("avgForwardHeadScore"));
    record.avgBodyLeanScore = row.real(QStringLiteral("avgBodyLeanScore"));
    record.avgShoulderRoundingScore = row.real(QStringLiteral("avgShoulderRoundingScore"));
    record.avgNeckAngleScore = row.real(QStringLiteral("avgNeckAngleScore"));
    record.avgNeckLoadLbs = row.real(QStringLiteral("avgNeckLoadLbs"));
    record.sampleCount = row.int64(QStringLiteral("sampleCount"));
    record.sessionCount = row.int64(QStringLiteral("sessionCount"));
    record.activeMinutes = row.int64(QStringLiteral("activeMinutes"));
    record.lowStrainMinutes = row.int64(QStringLiteral("lowStrainMinutes"));
    record.moderateStrainMinutes = row.int64(QStringLiteral("moderateStrainMinutes"));
    record.highStrainMinutes = row.int64(QStringLiteral("highStrainMinutes"));
    // Enumerations are decoded by rowcoding::enumeration rather than a plain accessor. It receives
    // the table name together with the column name.
    record.dominantSeverity = rowcoding::enumeration<SeverityLevel>(row, databaseTableName, QStringLiteral("dominantSeverity"));
    record.dominantStrainMetric = rowcoding::enumeration<StrainMetricType>(row, databaseTableName, QStringLiteral("dominantStrainMetric"));
    record.reminderCount = row.int64(QStringLiteral("reminderCount"));
    record.sourceUpdatedAt = row.date(QStringLiteral("sourceUpdatedAt"));
    // lastSyncedAt is the only optional column of the aggregate. It is read through
    // rowcoding::optionalDate rather than row.date, so a NULL becomes an absent value instead of a
    // failed decode.
    record.lastSyncedAt = rowcoding::optionalDate(row, QStringLiteral("lastSyncedAt"));
    return record;
}

// Writes the same key columns as the aggregate plus deletedAt. A tombstone therefore carries the
// scope, device and hour of the aggregate whose deletion it records.
RecordValues HourlyAggregateDeletionTombstone::rowValues() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("accountScopeID"), accountScopeID},
        {QStringLiteral("sourceDeviceID"), sourceDeviceID},
        {QStringLiteral("hourBucket"), hourBucket},
        {QStringLiteral("bucketTimeZoneID"), bucketTimeZoneID},
        {QStringLiteral("deletedAt"), deletedAt},
        {QStringLiteral("sourceUpdatedAt"), sourceUpdatedAt},
        {QStringLiteral("lastSyncedAt"), lastSyncedAt},
    };
}

HourlyAggregateDeletionTombstone HourlyAggregateDeletionTombstone::fromRow(const Row& row) {
    HourlyAggregateDeletionTombstone record;
    record.id = row.uuid(QStringLiteral("id"));
    record.accountScopeID = row.text(QStringLiteral("accountScopeID"));
    record.sourceDeviceID = row.text(QStringLiteral("sourceDeviceID"));
    record.hourBucket = row.date(QStringLiteral("hourBucket"));
    record.bucketTimeZoneID = row.text(QStringLiteral("bucketTimeZoneID"));
    record.deletedAt = row.date(QStringLiteral("deletedAt"));
    record.sourceUpdatedAt = row.date(QStringLiteral("sourceUpdatedAt"));
    // As in the aggregate, only lastSyncedAt may be NULL. Every other column must decode or the
    // whole record fails.
    record.lastSyncedAt = rowcoding::optionalDate(row, QStringLiteral("lastSyncedAt"));
    return record;
}

}  // namespace alignetta
