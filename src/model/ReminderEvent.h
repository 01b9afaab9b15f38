#pragma once

#include "model/RowCoding.h"
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace alignetta {

// One reminder that was shown; a row of `reminder_events`.
struct ReminderEvent {
    static constexpr const char* databaseTableName = "reminder_events";

    QUuid id;
    QUuid sessionId;
    QDateTime timestamp;
    // Blank when built; the store sets the current history scope on save.
    QString accountScopeID;
    std::int64_t postureStrainAtTrigger = 0;
    double neckLoadAtTrigger = 0;
    std::optional<QDateTime> dismissedAt;

    // The columns, one per field and named like it, in field order.
    template <typename Self, typename Visit>
    static void forEachField(Self& record, Visit&& visit) {
        visit("id", record.id);
        visit("sessionId", record.sessionId);
        visit("timestamp", record.timestamp);
        visit("accountScopeID", record.accountScopeID);
        visit("postureStrainAtTrigger", record.postureStrainAtTrigger);
        visit("neckLoadAtTrigger", record.neckLoadAtTrigger);
        visit("dismissedAt", record.dismissedAt);
    }

    // Row codec. Decoding is strict: a missing or NULL required column, a
    // value of the wrong form or an unknown enumeration text throws a
    // decoding DatabaseError.
    RecordValues rowValues() const { return rowcoding::encodeRecord(*this); }
    static ReminderEvent fromRow(const Row& row) { return rowcoding::decodeRecord<ReminderEvent>(row); }
};

}  // namespace alignetta
