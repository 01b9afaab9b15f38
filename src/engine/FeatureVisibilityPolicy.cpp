/*
 * Decides which head and shoulder features one frame's joints show by comparing the first joint of
 * each kind against a confidence minimum per feature. Two tables drive it: five tracked features
 * and three required ones. Ears are handled apart from the required table, so the required check
 * passes with either ear at 0.25 or more. isOnlyEarMissing combines the tracked and required
 * checks, and lowConfidenceShoulderNames picks out shoulders that pass their 0.1 minimum but stay
 * under 0.25. Every function is stateless.
 */
#include "engine/FeatureVisibilityPolicy.h"

namespace alignetta {

namespace {

// Either ear at or above this counts as the head being seen for the required check.
constexpr double kEarMinimumConfidence = 0.25;
// A shoulder at or above this is not reported as low-confidence.
constexpr double kLowConfidenceShoulderCeiling = 0.25;

// Shared by both missing lists: a joint absent from the list and one below its minimum are
// reported alike.
template <std::size_t N>
QStringList missingIn(const std::array<FeatureVisibilityPolicy::Feature, N>& table,
                      const std::vector<TrackedJoint>& joints) {
    QStringList names;
    for (const auto& feature : table) {
        const TrackedJoint* joint = firstJoint(joints, feature.kind);
        // Names come out in table order, and a joint exactly at its minimum counts as seen, e.g. a
        // shoulder at 0.1.
        if (!joint || joint->confidence < feature.minimumConfidence) names << QString::fromLatin1(feature.name);
    }
    return names;
}

double confidenceOf(const std::vector<TrackedJoint>& joints, TrackedJoint::Kind kind) {
    const TrackedJoint* joint = firstJoint(joints, kind);
    return joint ? joint->confidence : 0.0;
}

bool isShoulder(TrackedJoint::Kind kind) {
    return kind == TrackedJoint::Kind::leftShoulder || kind == TrackedJoint::Kind::rightShoulder;
}

}  // namespace

// Shoulders need only 0.1 and head features 0.25; these names are the texts that the ear checks
// compare against.
const std::array<FeatureVisibilityPolicy::Feature, 5> FeatureVisibilityPolicy::trackedFeatures = {{
    {TrackedJoint::Kind::nose, "Nose", 0.25},
    {TrackedJoint::Kind::leftEar, "Left Ear", 0.25},
    {TrackedJoint::Kind::rightEar, "Right Ear", 0.25},
    {TrackedJoint::Kind::leftShoulder, "Left Shoulder", 0.1},
    {TrackedJoint::Kind::rightShoulder, "Right Shoulder", 0.1},
}};

// Ears are left out of this table; missingRequiredFeatureNames adds them as a pair only when
// neither ear is seen.
const std::array<FeatureVisibilityPolicy::Feature, 3> FeatureVisibilityPolicy::requiredFeatures = {{
    {TrackedJoint::Kind::nose, "Nose", 0.25},
    {TrackedJoint::Kind::leftShoulder, "Left Shoulder", 0.1},
    {TrackedJoint::Kind::rightShoulder, "Right Shoulder", 0.1},
}};

QStringList FeatureVisibilityPolicy::missingFeatureNames(const std::vector<TrackedJoint>& joints) {
    return missingIn(trackedFeatures, joints);
}

QStringList FeatureVisibilityPolicy::missingRequiredFeatureNames(const std::vector<TrackedJoint>& joints) {
    QStringList names = missingIn(requiredFeatures, joints);
    // An absent ear reads as confidence 0 and never passes. Example: left ear 0.3 with no right
    // ear adds no ear names.
    const bool anEarIsSeen = confidenceOf(joints, TrackedJoint::Kind::leftEar) >= kEarMinimumConfidence ||
                             confidenceOf(joints, TrackedJoint::Kind::rightEar) >= kEarMinimumConfidence;
    if (!anEarIsSeen) names << QStringLiteral("Left Ear") << QStringLiteral("Right Ear");
    return names;
}

bool FeatureVisibilityPolicy::hasRequiredFeatures(const std::vector<TrackedJoint>& joints) {
    return missingRequiredFeatureNames(joints).isEmpty();
}

bool FeatureVisibilityPolicy::isOnlyEarMissing(const std::vector<TrackedJoint>& joints) {
    const QStringList missing = missingFeatureNames(joints);
    // A fully seen frame is not flagged; passing the required check means nose and shoulders are
    // seen and so is at least one ear.
    if (missing.isEmpty() || !hasRequiredFeatures(joints)) return false;
    for (const QString& name : missing) {
        if (name != QLatin1String("Left Ear") && name != QLatin1String("Right Ear")) return false;
    }
    return true;
}

QStringList FeatureVisibilityPolicy::lowConfidenceShoulderNames(const std::vector<TrackedJoint>& joints) {
    QStringList names;
    for (const auto& feature : trackedFeatures) {
        if (!isShoulder(feature.kind)) continue;
        const TrackedJoint* joint = firstJoint(joints, feature.kind);
        // Example: a shoulder at 0.15 is listed, one at 0.05 is already missing, and one at 0.25
        // is confident.
        if (joint && joint->confidence >= feature.minimumConfidence &&
            joint->confidence < kLowConfidenceShoulderCeiling) {
            names << QString::fromLatin1(feature.name);
        }
    }
    return names;
}

}  // namespace alignetta
