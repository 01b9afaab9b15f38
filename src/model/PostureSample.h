#pragma once

#include "model/Enumerations.h"
#include "platform/Database.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>

namespace alignetta {

// One analysed camera frame; a row of `posture_samples`. Build it field by
// field in this order (aggregate initialisation).
struct PostureSample {
    static constexpr const char* databaseTableName = "posture_samples";

    QUuid id;
    QUuid sessionId;
    QDateTime timestamp;
    // Blank when built; the store sets the current history scope on write.
    QString accountScopeID;
    std::int64_t postureStrain = 0;  // 0 to 100
    double forwardHeadScore = 0;
    double bodyLeanScore = 0;
    double shoulderRoundingScore = 0;
    double neckAngleScore = 0;
    double estimatedNeckLoadLbs = 0;
    SeverityLevel severity = SeverityLevel::green;  // SeverityLevel::forStrain(postureStrain)
    double landmarkConfidence = 0;                  // 0 to 1

    // Row codec: every field under the column of its name, in field order.
    // Decoding is strict and throws a decoding DatabaseError.
    RecordValues rowValues() const;
    static PostureSample fromRow(const Row& row);
};

}  // namespace alignetta
