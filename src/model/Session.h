#pragma once

#include "model/RowCoding.h"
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

    // The columns, one per field and named like it, in field order.
    template <typename Self, typename Visit>
    static void forEachField(Self& record, Visit&& visit) {
        visit("id", record.id);
        visit("startedAt", record.startedAt);
        visit("endedAt", record.endedAt);
        visit("pausedDurationSeconds", record.pausedDurationSeconds);
        visit("reminderCount", record.reminderCount);
        visit("avgPostureStrain", record.avgPostureStrain);
        visit("calibrationId", record.calibrationId);
    }

    // Row codec. Decoding is strict: a missing or NULL required column, a
    // value of the wrong form or an unknown enumeration text throws a
    // decoding DatabaseError.
    RecordValues rowValues() const { return rowcoding::encodeRecord(*this); }
    static Session fromRow(const Row& row) { return rowcoding::decodeRecord<Session>(row); }
};

}  // namespace alignetta
