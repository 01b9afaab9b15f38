/*
 * Encodes a shown reminder into a column map for the database and decodes a fetched row back,
 * matching each field to the column of the same name.
 */
#include "model/ReminderEvent.h"

#include "model/RowCoding.h"

namespace alignetta {

RecordValues ReminderEvent::rowValues() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("sessionId"), sessionId},
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("accountScopeID"), accountScopeID},
        {QStringLiteral("postureStrainAtTrigger"), postureStrainAtTrigger},
        {QStringLiteral("neckLoadAtTrigger"), neckLoadAtTrigger},
        {QStringLiteral("dismissedAt"), dismissedAt},
    };
}

ReminderEvent ReminderEvent::fromRow(const Row& row) {
    ReminderEvent record;
    record.id = row.uuid(QStringLiteral("id"));
    record.sessionId = row.uuid(QStringLiteral("sessionId"));
    record.timestamp = row.date(QStringLiteral("timestamp"));
    record.accountScopeID = row.text(QStringLiteral("accountScopeID"));
    record.postureStrainAtTrigger = row.int64(QStringLiteral("postureStrainAtTrigger"));
    record.neckLoadAtTrigger = row.real(QStringLiteral("neckLoadAtTrigger"));
    // dismissedAt is the only nullable column. optionalDate turns a NULL into an absent value, so
    // a row with no dismissal time still decodes.
    record.dismissedAt = rowcoding::optionalDate(row, QStringLiteral("dismissedAt"));
    return record;
}

}  // namespace alignetta
