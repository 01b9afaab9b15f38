#pragma once

// A joint builder for the engine tests, and the joints and calibration of the
// worked upright frame shared by the scoring, analysis and debug-metric tests.
#include "model/CalibrationBaseline.h"
#include "model/TrackedJoint.h"

#include <QUuid>

#include <optional>
#include <vector>

namespace alignetta::fixtures {

inline TrackedJoint joint(TrackedJoint::Kind kind, double x, double y, double confidence = 0.9,
                          std::optional<double> z = std::nullopt) {
    return TrackedJoint{kind, x, y, z, confidence};
}

// Nose at (0.50, 0.62), ears `earSeparation` apart at height 0.60 around x
// 0.5, shoulders `shoulderWidth` apart at height 0.35.
inline std::vector<TrackedJoint> upright(double shoulderWidth = 0.40, double earSeparation = 0.12) {
    using Kind = TrackedJoint::Kind;
    return {joint(Kind::nose, 0.50, 0.62, 0.9), joint(Kind::leftEar, 0.5 + earSeparation / 2, 0.60, 0.8),
            joint(Kind::rightEar, 0.5 - earSeparation / 2, 0.60, 0.8),
            joint(Kind::leftShoulder, 0.5 + shoulderWidth / 2, 0.35, 0.7),
            joint(Kind::rightShoulder, 0.5 - shoulderWidth / 2, 0.35, 0.7)};
}

// A fresh calibration: ears 0.10 apart, shoulders 0.40, nose 1/6 of the ear
// separation above the ears, ears 0.25 above the shoulders.
inline CalibrationBaseline baseline() {
    CalibrationBaseline b;
    b.id = QUuid::createUuid();
    b.earSeparationNormalized = 0.10;
    b.shoulderWidthNormalized = 0.40;
    b.noseToEarRatio = -1.0 / 6.0;
    b.earShoulderYOffsetNormalized = 0.25;
    return b;
}

}  // namespace alignetta::fixtures
