#pragma once

#include "model/TrackedJoint.h"

#include <QString>
#include <QStringList>

#include <array>
#include <vector>

namespace alignetta {

// The joint-confidence floor of frame scoring and of calibration frames. Each
// use says whether a joint must lie strictly above it or may equal it.
inline constexpr double minimumLandmarkConfidence = 0.1;

// Which head and shoulder features of one frame count as seen. Pure functions
// over a joint list; the joint of a kind is the first one of that kind.
class FeatureVisibilityPolicy {
public:
    struct Feature {
        TrackedJoint::Kind kind;
        const char* name;
        double minimumConfidence;
    };

    static const std::array<Feature, 5> trackedFeatures;
    static const std::array<Feature, 3> requiredFeatures;

    // Names of tracked features without a joint or below their minimum.
    static QStringList missingFeatureNames(const std::vector<TrackedJoint>& joints);
    // The same over the required features, then "Left Ear" and "Right Ear"
    // when neither ear reaches 0.25.
    static QStringList missingRequiredFeatureNames(const std::vector<TrackedJoint>& joints);
    static bool hasRequiredFeatures(const std::vector<TrackedJoint>& joints);
    // Something is missing, the required features are there, and only ears are missing.
    static bool isOnlyEarMissing(const std::vector<TrackedJoint>& joints);
    // Shoulders seen with confidence in [0.1, 0.25).
    static QStringList lowConfidenceShoulderNames(const std::vector<TrackedJoint>& joints);

    FeatureVisibilityPolicy() = delete;
};

}  // namespace alignetta
