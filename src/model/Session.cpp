/*
 * Writes a Session as column name and value pairs in field order and reads one back column by
 * column. Required columns are read straight from the row, while endedAt and avgPostureStrain go
 * through the rowcoding helpers, so a missing or NULL column leaves them absent.
 */
#include "model/Session.h"

#include "model/RowCoding.h"

namespace alignetta {

RecordValues Session::rowValues() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("startedAt"), startedAt},
        {QStringLiteral("endedAt"), endedAt},
        {QStringLiteral("pausedDurationSeconds"), pausedDurationSeconds},
        {QStringLiteral("reminderCount"), reminderCount},
        {QStringLiteral("avgPostureStrain"), avgPostureStrain},
        {QStringLiteral("calibrationId"), calibrationId},
    };
}

Session Session::fromRow(const Row& row) {
    Session record;
    record.id = row.uuid(QStringLiteral("id"));
    record.startedAt = row.date(QStringLiteral("startedAt"));
    record.endedAt = rowcoding::optionalDate(row, QStringLiteral("endedAt"));
    record.pausedDurationSeconds = row.real(QStringLiteral("pausedDurationSeconds"));
    record.reminderCount = row.int64(QStringLiteral("reminderCount"));
    record.avgPostureStrain = rowcoding::optionalReal(row, QStringLiteral("avgPostureStrain"));
    // calibrationId is read as a required column, unlike the two optional fields before it.
    record.calibrationId = row.uuid(QStringLiteral("calibrationId"));
    return record;
}

}  // namespace alignetta
