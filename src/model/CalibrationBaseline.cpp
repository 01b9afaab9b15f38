/*
 * Converts a CalibrationBaseline to and from a database row keyed by column name. rowValues pairs
 * each field with a column of the same name. fromRow starts from a default record and reads each
 * column back with the Row getter matching the field's type. Both walk the fields in declaration
 * order.
 */
#include "model/CalibrationBaseline.h"

#include "model/RowCoding.h"

namespace alignetta {

// The keys are the same strings fromRow reads, so a record written here decodes field by field;
// renaming a key on one side only would separate them.
RecordValues CalibrationBaseline::rowValues() const {
    return {
        {QStringLiteral("id"), id},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("setupName"), setupName},
        {QStringLiteral("isActive"), isActive},
        {QStringLiteral("noseYNormalized"), noseYNormalized},
        {QStringLiteral("earMidpointYNormalized"), earMidpointYNormalized},
        {QStringLiteral("earShoulderYOffsetNormalized"), earShoulderYOffsetNormalized},
        {QStringLiteral("earMidpointXOffsetNormalized"), earMidpointXOffsetNormalized},
        {QStringLiteral("shoulderWidthNormalized"), shoulderWidthNormalized},
        {QStringLiteral("earSeparationNormalized"), earSeparationNormalized},
        {QStringLiteral("noseToEarRatio"), noseToEarRatio},
        {QStringLiteral("noseZNormalized"), noseZNormalized},
        {QStringLiteral("earMidpointZNormalized"), earMidpointZNormalized},
        {QStringLiteral("shoulderMidpointZNormalized"), shoulderMidpointZNormalized},
        {QStringLiteral("noseShoulderZOffsetNormalized"), noseShoulderZOffsetNormalized},
        {QStringLiteral("earShoulderZOffsetNormalized"), earShoulderZOffsetNormalized},
        {QStringLiteral("shoulderMidpointYNormalized"), shoulderMidpointYNormalized},
        {QStringLiteral("leftShoulderYNormalized"), leftShoulderYNormalized},
        {QStringLiteral("rightShoulderYNormalized"), rightShoulderYNormalized},
        {QStringLiteral("shoulderEvenessRatio"), shoulderEvenessRatio},
        {QStringLiteral("neckAngleDegrees"), neckAngleDegrees},
        {QStringLiteral("confidenceAverage"), confidenceAverage},
        {QStringLiteral("temporalNeutralFeatureJSON"), temporalNeutralFeatureJSON},
    };
}

// Every field is overwritten from the row, so no struct default survives decoding.
CalibrationBaseline CalibrationBaseline::fromRow(const Row& row) {
    CalibrationBaseline record;
    // Each required column goes through a typed getter: uuid, date, text and boolean first, then
    // real for the eighteen doubles below.
    record.id = row.uuid(QStringLiteral("id"));
    record.createdAt = row.date(QStringLiteral("createdAt"));
    record.setupName = row.text(QStringLiteral("setupName"));
    record.isActive = row.boolean(QStringLiteral("isActive"));
    record.noseYNormalized = row.real(QStringLiteral("noseYNormalized"));
    record.earMidpointYNormalized = row.real(QStringLiteral("earMidpointYNormalized"));
    // Read as stored, not recomputed from the ear and shoulder midpoints, so a row keeps whatever
    // offset was written.
    record.earShoulderYOffsetNormalized = row.real(QStringLiteral("earShoulderYOffsetNormalized"));
    record.earMidpointXOffsetNormalized = row.real(QStringLiteral("earMidpointXOffsetNormalized"));
    record.shoulderWidthNormalized = row.real(QStringLiteral("shoulderWidthNormalized"));
    record.earSeparationNormalized = row.real(QStringLiteral("earSeparationNormalized"));
    record.noseToEarRatio = row.real(QStringLiteral("noseToEarRatio"));
    record.noseZNormalized = row.real(QStringLiteral("noseZNormalized"));
    record.earMidpointZNormalized = row.real(QStringLiteral("earMidpointZNormalized"));
    record.shoulderMidpointZNormalized = row.real(QStringLiteral("shoulderMidpointZNormalized"));
    record.noseShoulderZOffsetNormalized = row.real(QStringLiteral("noseShoulderZOffsetNormalized"));
    record.earShoulderZOffsetNormalized = row.real(QStringLiteral("earShoulderZOffsetNormalized"));
    record.shoulderMidpointYNormalized = row.real(QStringLiteral("shoulderMidpointYNormalized"));
    record.leftShoulderYNormalized = row.real(QStringLiteral("leftShoulderYNormalized"));
    record.rightShoulderYNormalized = row.real(QStringLiteral("rightShoulderYNormalized"));
    record.shoulderEvenessRatio = row.real(QStringLiteral("shoulderEvenessRatio"));
    record.neckAngleDegrees = row.real(QStringLiteral("neckAngleDegrees"));
    record.confidenceAverage = row.real(QStringLiteral("confidenceAverage"));
    // The one optional field is read through rowcoding::optionalText, so the result fits its
    // std::optional type.
    record.temporalNeutralFeatureJSON = rowcoding::optionalText(row, QStringLiteral("temporalNeutralFeatureJSON"));
    return record;
}

}  // namespace alignetta
