#pragma once

#include "model/Enumerations.h"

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
};

}  // namespace alignetta
