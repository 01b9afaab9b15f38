/*
 * Tests the static checks of FeatureVisibilityPolicy over a list of tracked joints. The checks
 * report which of nose, ears and shoulders are missing, which missing ones are required, whether
 * one ear is the only gap, and which shoulders are present but low. Each case builds joints from
 * kind and confidence pairs and reads the named results. The cases pin the confidence limits, the
 * two different list orders, and the rule that only the first joint of each kind counts.
 */
#include "engine/FeatureVisibilityPolicy.h"

#include <gtest/gtest.h>

using namespace alignetta;
using Kind = TrackedJoint::Kind;

namespace {
// Every joint sits at the centre (0.5, 0.5), so only kind and confidence differ between cases.
TrackedJoint joint(Kind kind, double confidence) {
    TrackedJoint j;
    j.kind = kind;
    j.x = 0.5;
    j.y = 0.5;
    j.confidence = confidence;
    return j;
}

// Keeps the given order and any duplicate kinds, which FirstJointOfAKindDecides depends on.
std::vector<TrackedJoint> face(std::initializer_list<std::pair<Kind, double>> parts) {
    std::vector<TrackedJoint> joints;
    for (const auto& [kind, confidence] : parts) joints.push_back(joint(kind, confidence));
    return joints;
}
}  // namespace

TEST(FeatureVisibilityPolicy, OneHiddenEarWithLowShoulders) {
    // Ear 0.20 falls under the ear limit while 0.26 clears it. Shoulders at 0.15 still count as
    // present, though low.
    const auto joints = face({{Kind::nose, 0.30}, {Kind::leftShoulder, 0.15}, {Kind::rightShoulder, 0.15},
                              {Kind::leftEar, 0.20}, {Kind::rightEar, 0.26}});
    EXPECT_EQ(FeatureVisibilityPolicy::missingFeatureNames(joints), QStringList{"Left Ear"});
    // A single hidden ear is not required, so the required list stays empty while the full list
    // names it.
    EXPECT_TRUE(FeatureVisibilityPolicy::missingRequiredFeatureNames(joints).isEmpty());
    EXPECT_TRUE(FeatureVisibilityPolicy::hasRequiredFeatures(joints));
    EXPECT_TRUE(FeatureVisibilityPolicy::isOnlyEarMissing(joints));
    EXPECT_EQ(FeatureVisibilityPolicy::lowConfidenceShoulderNames(joints),
              (QStringList{"Left Shoulder", "Right Shoulder"}));
}

TEST(FeatureVisibilityPolicy, NoEarAtAllIsRequired) {
    const auto joints = face({{Kind::nose, 0.30}, {Kind::leftShoulder, 0.15}, {Kind::rightShoulder, 0.15}});
    // With both ears gone, both become required and are listed after the shoulders, unlike the
    // order of missingFeatureNames.
    EXPECT_EQ(FeatureVisibilityPolicy::missingRequiredFeatureNames(joints), (QStringList{"Left Ear", "Right Ear"}));
    EXPECT_FALSE(FeatureVisibilityPolicy::hasRequiredFeatures(joints));
    EXPECT_FALSE(FeatureVisibilityPolicy::isOnlyEarMissing(joints));
}

TEST(FeatureVisibilityPolicy, ThresholdsAreInclusive) {
    // Nose and left ear at exactly 0.25 count as seen, and so does the left shoulder at exactly
    // 0.1, though it is still low. The right shoulder at 0.0999 drops to missing.
    const auto joints = face({{Kind::nose, 0.25}, {Kind::leftShoulder, 0.1}, {Kind::rightShoulder, 0.0999},
                              {Kind::leftEar, 0.25}, {Kind::rightEar, 0.9}});
    EXPECT_EQ(FeatureVisibilityPolicy::missingFeatureNames(joints), QStringList{"Right Shoulder"});
    EXPECT_EQ(FeatureVisibilityPolicy::missingRequiredFeatureNames(joints), QStringList{"Right Shoulder"});
    EXPECT_EQ(FeatureVisibilityPolicy::lowConfidenceShoulderNames(joints), QStringList{"Left Shoulder"});
    EXPECT_FALSE(FeatureVisibilityPolicy::isOnlyEarMissing(joints));
}

TEST(FeatureVisibilityPolicy, EmptyList) {
    // An empty list leaves every feature missing, each list in its own order.
    const std::vector<TrackedJoint> none;
    EXPECT_EQ(FeatureVisibilityPolicy::missingFeatureNames(none),
              (QStringList{"Nose", "Left Ear", "Right Ear", "Left Shoulder", "Right Shoulder"}));
    EXPECT_EQ(FeatureVisibilityPolicy::missingRequiredFeatureNames(none),
              (QStringList{"Nose", "Left Shoulder", "Right Shoulder", "Left Ear", "Right Ear"}));
    EXPECT_FALSE(FeatureVisibilityPolicy::isOnlyEarMissing(none));
    // A shoulder with no joint is missing rather than low, so it is not named here.
    EXPECT_TRUE(FeatureVisibilityPolicy::lowConfidenceShoulderNames(none).isEmpty());
}

TEST(FeatureVisibilityPolicy, FirstJointOfAKindDecides) {
    // The second nose at 0.0 is ignored because the 0.9 one comes first.
    const auto seen = face({{Kind::nose, 0.9}, {Kind::nose, 0.0}, {Kind::leftShoulder, 0.5},
                            {Kind::rightShoulder, 0.5}, {Kind::leftEar, 0.5}, {Kind::rightEar, 0.5}});
    EXPECT_TRUE(FeatureVisibilityPolicy::missingFeatureNames(seen).isEmpty());
    EXPECT_FALSE(FeatureVisibilityPolicy::isOnlyEarMissing(seen));  // nothing missing at all

    // The first nose at 0.0 hides it even though a 0.9 nose follows.
    const auto hidden = face({{Kind::nose, 0.0}, {Kind::nose, 0.9}, {Kind::leftShoulder, 0.5},
                              {Kind::rightShoulder, 0.5}, {Kind::rightEar, 0.5}});
    EXPECT_EQ(FeatureVisibilityPolicy::missingFeatureNames(hidden), (QStringList{"Nose", "Left Ear"}));
    EXPECT_EQ(FeatureVisibilityPolicy::missingRequiredFeatureNames(hidden), QStringList{"Nose"});
    EXPECT_FALSE(FeatureVisibilityPolicy::isOnlyEarMissing(hidden));
}
