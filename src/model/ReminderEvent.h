#pragma once

#include "platform/Database.h"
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

    // Row codec: every field under the column of its name, in field order.
    // Decoding is strict and throws a decoding DatabaseError.
    RecordValues rowValues() const;
    static ReminderEvent fromRow(const Row& row);
};

}  // namespace alignetta
