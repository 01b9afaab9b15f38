#pragma once

#include "model/Enumerations.h"
#include "model/RowCoding.h"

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

    // The columns, one per field and named like it, in field order.
    template <typename Self, typename Visit>
    static void forEachField(Self& record, Visit&& visit) {
        visit("id", record.id);
        visit("sessionId", record.sessionId);
        visit("timestamp", record.timestamp);
        visit("accountScopeID", record.accountScopeID);
        visit("postureStrain", record.postureStrain);
        visit("forwardHeadScore", record.forwardHeadScore);
        visit("bodyLeanScore", record.bodyLeanScore);
        visit("shoulderRoundingScore", record.shoulderRoundingScore);
        visit("neckAngleScore", record.neckAngleScore);
        visit("estimatedNeckLoadLbs", record.estimatedNeckLoadLbs);
        visit("severity", record.severity);
        visit("landmarkConfidence", record.landmarkConfidence);
    }

    // Row codec. Decoding is strict: a missing or NULL required column, a
    // value of the wrong form or an unknown enumeration text throws a
    // decoding DatabaseError.
    RecordValues rowValues() const { return rowcoding::encodeRecord(*this); }
    static PostureSample fromRow(const Row& row) { return rowcoding::decodeRecord<PostureSample>(row); }
};

}  // namespace alignetta
