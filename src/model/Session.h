#pragma once

#include "platform/Database.h"
#include <QDateTime>
#include <QUuid>

#include <cstdint>
#include <optional>

namespace alignetta {

// One monitoring session, from start to stop; a row of `sessions`.
struct Session {
    static constexpr const char* databaseTableName = "sessions";

    QUuid id;
    QDateTime startedAt;
    std::optional<QDateTime> endedAt;  // absent while the session runs
    double pausedDurationSeconds = 0;
    std::int64_t reminderCount = 0;
    // Integer strains summed, divided as a real; absent at the start and when
    // the session ended without samples.
    std::optional<double> avgPostureStrain;
    QUuid calibrationId;

    // Row codec: every field under the column of its name, in field order.
    // Decoding is strict and throws a decoding DatabaseError.
    RecordValues rowValues() const;
    static Session fromRow(const Row& row);
};

}  // namespace alignetta
