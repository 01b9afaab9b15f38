#pragma once

// Joints and baselines shared by the temporal model tests. Postures are given
// in crop coordinates (x from the left of the centre square, y downward from
// its top) and turned into detector joints of a 640 x 480 frame.
#include "engine/TemporalFeatureFrame.h"
#include "model/CalibrationBaseline.h"
#include "model/TrackedJoint.h"

#include <QStringList>
#include <QUuid>

#include <vector>

namespace alignetta::test {

constexpr int kFrameWidth = 640;
constexpr int kFrameHeight = 480;

// A detector joint of a 640 x 480 frame that lands on crop slot (u, v).
inline TrackedJoint cropJoint(TrackedJoint::Kind kind, double u, double v, double confidence = 0.9) {
    TrackedJoint joint;
    joint.kind = kind;
    joint.x = (u * 480.0 + 80.0) / 640.0;
    joint.y = 1.0 - v;
    joint.confidence = confidence;
    return joint;
}

// Slots in seven-slot order: nose, eye from rightEye, eye from leftEye, ear
// from rightEar, ear from leftEar, shoulder from rightShoulder, shoulder from
// leftShoulder.
inline std::vector<TrackedJoint> jointsAt(const std::vector<temporal::JointSlot>& points) {
    using Kind = TrackedJoint::Kind;
    const Kind kinds[] = {Kind::nose,     Kind::rightEye,      Kind::leftEye,     Kind::rightEar,
                          Kind::leftEar,  Kind::rightShoulder, Kind::leftShoulder};
    std::vector<TrackedJoint> joints;
    for (std::size_t i = 0; i < points.size(); ++i) joints.push_back(cropJoint(kinds[i], points[i].x, points[i].y));
    return joints;
}

// The frame posture of the tests: head 0.05 right of the shoulder centre.
inline std::vector<temporal::JointSlot> framePosture() {
    return {{0.55, 0.40}, {0.50, 0.35}, {0.60, 0.35}, {0.45, 0.40}, {0.65, 0.40}, {0.30, 0.70}, {0.70, 0.70}};
}

// The neutral posture stored with the calibration: a centred head and wider
// shoulders.
inline std::vector<temporal::JointSlot> neutralPosture() {
    return {{0.50, 0.45}, {0.45, 0.40}, {0.55, 0.40}, {0.40, 0.45}, {0.60, 0.45}, {0.25, 0.70}, {0.75, 0.70}};
}

// fullGeometry of neutralPosture(), worked out by hand.
inline std::vector<double> neutralGeometry() {
    return {0.5, 0.2, 0.4, 0, -0.25, 0, 0, 0, 0, -0.5, 0, 0, 0, -0.5, 0.5,
            0.1, 0.2, 0, -0.3, 0.05, 0, 0.1, 0, 0.1, -0.05, 0.5};
}

inline QString jsonNumbers(const std::vector<double>& values) {
    QStringList parts;
    for (double v : values) parts << QString::number(v, 'g', 17);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

// A baseline whose fields describe the centred head of neutralPosture()
// without its eyes: nose and ears at slot y 0.4, ears 0.2 apart, shoulders
// 0.4 apart at slot y 0.7. The stored neutral feature is absent.
inline CalibrationBaseline fieldBaseline(QUuid id = QUuid::createUuid()) {
    CalibrationBaseline b;
    b.id = id;
    b.setupName = QStringLiteral("Default");
    b.noseYNormalized = 0.6;
    b.earMidpointYNormalized = 0.6;
    b.earMidpointXOffsetNormalized = 0;
    b.earSeparationNormalized = 0.2;
    b.shoulderWidthNormalized = 0.4;
    b.leftShoulderYNormalized = 0.3;
    b.rightShoulderYNormalized = 0.3;
    return b;
}

// fieldBaseline() with neutralPosture() and its geometry as the stored feature.
inline CalibrationBaseline storedBaseline(QUuid id = QUuid::createUuid()) {
    CalibrationBaseline b = fieldBaseline(id);
    std::vector<double> feature = temporal::flatten(neutralPosture());
    const std::vector<double> geometry = neutralGeometry();
    feature.insert(feature.end(), geometry.begin(), geometry.end());
    b.temporalNeutralFeatureJSON = jsonNumbers(feature);
    return b;
}

}  // namespace alignetta::test
