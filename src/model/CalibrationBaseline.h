#pragma once

#include "model/RowCoding.h"
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>

namespace alignetta {

// The user's neutral posture from one calibration capture; a row of
// `calibration_baselines`. Positions use TrackedJoint coordinates (fractions of
// the frame, origin bottom-left, y upward); z is the detector's depth (0 when
// the detector has none). Every Double is a mean over the accepted frames,
// except earShoulderYOffsetNormalized = earMidpointYNormalized -
// shoulderMidpointYNormalized. The table's four extra quality columns are no
// fields: rows written through the record keep their defaults.
struct CalibrationBaseline {
    static constexpr const char* databaseTableName = "calibration_baselines";

    QUuid id;
    QDateTime createdAt;
    QString setupName;  // always "Default"
    bool isActive = true;
    double noseYNormalized = 0;
    double earMidpointYNormalized = 0;
    double earShoulderYOffsetNormalized = 0;
    double earMidpointXOffsetNormalized = 0;
    double shoulderWidthNormalized = 0;
    double earSeparationNormalized = 0;
    double noseToEarRatio = 0;
    double noseZNormalized = 0;
    double earMidpointZNormalized = 0;
    double shoulderMidpointZNormalized = 0;
    double noseShoulderZOffsetNormalized = 0;
    double earShoulderZOffsetNormalized = 0;
    double shoulderMidpointYNormalized = 0;
    double leftShoulderYNormalized = 0;
    double rightShoulderYNormalized = 0;
    double shoulderEvenessRatio = 0;  // stored spelling, one "n"
    double neckAngleDegrees = 0;
    double confidenceAverage = 0;
    // The temporal model's neutral feature vector as compact JSON; only for
    // calibrations run with `best`. Stored and read back without looking in.
    std::optional<QString> temporalNeutralFeatureJSON;

    // The columns, one per field and named like it, in field order.
    template <typename Self, typename Visit>
    static void forEachField(Self& record, Visit&& visit) {
        visit("id", record.id);
        visit("createdAt", record.createdAt);
        visit("setupName", record.setupName);
        visit("isActive", record.isActive);
        visit("noseYNormalized", record.noseYNormalized);
        visit("earMidpointYNormalized", record.earMidpointYNormalized);
        visit("earShoulderYOffsetNormalized", record.earShoulderYOffsetNormalized);
        visit("earMidpointXOffsetNormalized", record.earMidpointXOffsetNormalized);
        visit("shoulderWidthNormalized", record.shoulderWidthNormalized);
        visit("earSeparationNormalized", record.earSeparationNormalized);
        visit("noseToEarRatio", record.noseToEarRatio);
        visit("noseZNormalized", record.noseZNormalized);
        visit("earMidpointZNormalized", record.earMidpointZNormalized);
        visit("shoulderMidpointZNormalized", record.shoulderMidpointZNormalized);
        visit("noseShoulderZOffsetNormalized", record.noseShoulderZOffsetNormalized);
        visit("earShoulderZOffsetNormalized", record.earShoulderZOffsetNormalized);
        visit("shoulderMidpointYNormalized", record.shoulderMidpointYNormalized);
        visit("leftShoulderYNormalized", record.leftShoulderYNormalized);
        visit("rightShoulderYNormalized", record.rightShoulderYNormalized);
        visit("shoulderEvenessRatio", record.shoulderEvenessRatio);
        visit("neckAngleDegrees", record.neckAngleDegrees);
        visit("confidenceAverage", record.confidenceAverage);
        visit("temporalNeutralFeatureJSON", record.temporalNeutralFeatureJSON);
    }

    // Row codec. Decoding is strict: a missing or NULL required column, a
    // value of the wrong form or an unknown enumeration text throws a
    // decoding DatabaseError.
    RecordValues rowValues() const { return rowcoding::encodeRecord(*this); }
    static CalibrationBaseline fromRow(const Row& row) { return rowcoding::decodeRecord<CalibrationBaseline>(row); }
};

}  // namespace alignetta
