#pragma once

// Small pieces of head and shoulder geometry that the frame scoring, the
// calibration frames and the debug metrics read the same way.
#include "engine/FeatureVisibilityPolicy.h"
#include "model/TrackedJoint.h"

#include <vector>

namespace alignetta {

inline constexpr double degreesPerRadian = 57.29577951308232;

// Mean confidence of the joints strictly above the floor; 0 when none is.
double meanConfidenceAboveFloor(const std::vector<TrackedJoint>& joints);

// Both shoulders there, each with at least the floor's confidence.
bool bothShouldersSeen(const TrackedJoint* leftShoulder, const TrackedJoint* rightShoulder);

// Angle of the line from the left to the right shoulder, in degrees.
double shoulderSlopeDegrees(const TrackedJoint& leftShoulder, const TrackedJoint& rightShoulder);

// How far the ears lean from straight above the shoulders, in degrees; 0 when
// they are within 0.001 of the shoulders' height.
double neckLeanDegrees(double earX, double earY, double shoulderX, double shoulderY);

}  // namespace alignetta
