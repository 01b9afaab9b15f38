/*
 * Encodes a posture sample into a column map for the database and decodes a fetched row back. Each
 * field maps to the column of the same name. The severity enumeration is stored as its rawValue()
 * and read back through rowcoding::enumeration. postureStrain is an integer column, while the
 * scores, neck load and confidence are reals.
 */
#include "model/PostureSample.h"

#include "model/RowCoding.h"

namespace alignetta {

RecordValues PostureSample::rowValues() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("sessionId"), sessionId},
        {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("accountScopeID"), accountScopeID},
        {QStringLiteral("postureStrain"), postureStrain},
        {QStringLiteral("forwardHeadScore"), forwardHeadScore},
        {QStringLiteral("bodyLeanScore"), bodyLeanScore},
        {QStringLiteral("shoulderRoundingScore"), shoulderRoundingScore},
        {QStringLiteral("neckAngleScore"), neckAngleScore},
        {QStringLiteral("estimatedNeckLoadLbs"), estimatedNeckLoadLbs},
        {QStringLiteral("severity"), DatabaseValue(severity.rawValue())},
        {QStringLiteral("landmarkConfidence"), landmarkConfidence},
    };
}

// No value is checked against its documented range. A postureStrain of 150, or a severity that
// disagrees with the strain, is read back exactly as stored.
PostureSample PostureSample::fromRow(const Row& row) {
    PostureSample record;
    record.id = row.uuid(QStringLiteral("id"));
    record.sessionId = row.uuid(QStringLiteral("sessionId"));
    record.timestamp = row.date(QStringLiteral("timestamp"));
    record.accountScopeID = row.text(QStringLiteral("accountScopeID"));
    record.postureStrain = row.int64(QStringLiteral("postureStrain"));
    record.forwardHeadScore = row.real(QStringLiteral("forwardHeadScore"));
    record.bodyLeanScore = row.real(QStringLiteral("bodyLeanScore"));
    record.shoulderRoundingScore = row.real(QStringLiteral("shoulderRoundingScore"));
    record.neckAngleScore = row.real(QStringLiteral("neckAngleScore"));
    record.estimatedNeckLoadLbs = row.real(QStringLiteral("estimatedNeckLoadLbs"));
    // severity is read from its own column, not recomputed from postureStrain.
    record.severity = rowcoding::enumeration<SeverityLevel>(row, databaseTableName, QStringLiteral("severity"));
    record.landmarkConfidence = row.real(QStringLiteral("landmarkConfidence"));
    return record;
}

}  // namespace alignetta
