/*
 * Checks joint-kind parsing and list lookup: names parse only when spelled exactly, each kind
 * round-trips through its raw name, and the lookup returns the earliest joint of a kind or null.
 */
#include "model/TrackedJoint.h"

#include <gtest/gtest.h>

using alignetta::TrackedJoint;

TEST(TrackedJointKind, ParsesOnlyExactRawValues) {
    EXPECT_EQ(TrackedJoint::kindFromRawValue("leftShoulder"), TrackedJoint::Kind::leftShoulder);
    EXPECT_EQ(TrackedJoint::kindFromRawValue("root"), TrackedJoint::Kind::root);
    // Wrong case, an underscore, an empty string and a trailing space are all rejected, so parsing
    // does no normalising.
    for (const char* text : {"LeftShoulder", "left_shoulder", "", "nose "}) {
        EXPECT_FALSE(TrackedJoint::kindFromRawValue(text).has_value()) << text;
    }
}

TEST(TrackedJointKind, RawValueRoundTripsEveryKind) {
    // Counting from 0 up to root covers every kind only while root stays the last enumerator.
    for (int i = 0; i <= static_cast<int>(TrackedJoint::Kind::root); ++i) {
        const auto kind = static_cast<TrackedJoint::Kind>(i);
        EXPECT_EQ(TrackedJoint::kindFromRawValue(TrackedJoint::rawValue(kind)), kind);
    }
}

TEST(TrackedJointList, FirstJointOfAKindWins) {
    std::vector<TrackedJoint> joints{{TrackedJoint::Kind::nose, 0.1, 0.2, {}, 0.9},
                                     {TrackedJoint::Kind::nose, 0.3, 0.4, {}, 0.8}};
    ASSERT_NE(alignetta::firstJoint(joints, TrackedJoint::Kind::nose), nullptr);
    EXPECT_DOUBLE_EQ(alignetta::firstJoint(joints, TrackedJoint::Kind::nose)->x, 0.1);
    EXPECT_EQ(alignetta::firstJoint(joints, TrackedJoint::Kind::leftEar), nullptr);
}
