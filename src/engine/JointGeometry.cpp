/*
 * Computes small shared measures over tracked joints: a mean confidence, a test that both
 * shoulders are seen, and two angles converted from atan2 radians to degrees.
 */
#include "engine/JointGeometry.h"

#include <cmath>

namespace alignetta {

double meanConfidenceAboveFloor(const std::vector<TrackedJoint>& joints) {
    double sum = 0;
    int count = 0;
    for (const TrackedJoint& joint : joints) {
        if (joint.confidence > minimumLandmarkConfidence) {
            sum += joint.confidence;
            ++count;
        }
    }
    // Example: confidences 0.05, 0.5 and 0.9 average to 0.7; an empty list, or one with every
    // joint at or below 0.1, gives 0.
    return count > 0 ? sum / count : 0;
}

bool bothShouldersSeen(const TrackedJoint* leftShoulder, const TrackedJoint* rightShoulder) {
    return leftShoulder && rightShoulder && leftShoulder->confidence >= minimumLandmarkConfidence &&
           rightShoulder->confidence >= minimumLandmarkConfidence;
}

double shoulderSlopeDegrees(const TrackedJoint& leftShoulder, const TrackedJoint& rightShoulder) {
    return std::atan2(rightShoulder.y - leftShoulder.y, rightShoulder.x - leftShoulder.x) * degreesPerRadian;
}

double neckLeanDegrees(double earX, double earY, double shoulderX, double shoulderY) {
    const double rise = std::abs(earY - shoulderY);
    // Both offsets are absolute, so the angle lies in [0, 90]; an ear 0.1 across and 0.1 above its
    // shoulder gives 45.
    return rise > 0.001 ? std::atan2(std::abs(earX - shoulderX), rise) * degreesPerRadian : 0;
}

}  // namespace alignetta
