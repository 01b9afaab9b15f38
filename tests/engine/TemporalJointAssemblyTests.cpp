/*
 * Tests assembleJointSlots, which turns one frame's tracked joints into seven or five slot
 * positions. It keeps a JointMemory of smoothed slots and last observed positions from frame to
 * frame. The calibration baseline supplies joints that have never been seen. Each test shares the
 * fixture's memory across its assemble calls, so the order of calls matters, and memory.clear()
 * makes the next call a window's first frame. The cases cover taking crop positions, holding
 * vanished joints, head and shoulder smoothing, synthesised ears and eyes, frames without usable
 * joints, the five-slot layout and clamping into the square.
 */
#include "engine/TemporalJointAssembly.h"

#include "TemporalTestSupport.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::temporal;
using namespace alignetta::test;
using Kind = TrackedJoint::Kind;

namespace {

// Baseline slots (fieldBaseline): nose (0.5, 0.4), ears 0.4 and 0.6 at 0.4, shoulders 0.3 and 0.7 at 0.7,
// eyes (0.455, 0.412) and (0.545, 0.412); ear span 0.2, eye span 0.09.
class JointAssembly : public ::testing::Test {
protected:
    // Always passes the fixture's memory, so consecutive calls within a test smooth toward each
    // other's slots; seven = false asks for the five-slot layout.
    std::optional<std::vector<JointSlot>> assemble(const std::vector<TrackedJoint>& joints, bool seven = true) {
        return assembleJointSlots(memory, joints, baseline, kFrameWidth, kFrameHeight, seven);
    }
    // Takes the vector by value and returns the copy with every joint of that kind removed, so
    // calls can nest to drop several kinds.
    static std::vector<TrackedJoint> without(std::vector<TrackedJoint> joints, Kind kind) {
        std::erase_if(joints, [&](const TrackedJoint& j) { return j.kind == kind; });
        return joints;
    }

    // Empty at the start of each test; assembleJointSlots fills smoothedJoints and lastObserved.
    JointMemory memory;
    CalibrationBaseline baseline = fieldBaseline();
};

// Checks both coordinates to 1e-9 and tags any failure with what.
void expectSlot(const JointSlot& actual, JointSlot expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << what;
}

}  // namespace

// With empty memory there is nothing to smooth toward, so every slot equals its crop position and
// becomes the stored smoothed state.
TEST_F(JointAssembly, FirstFrameWithEveryJointTakesTheCropPositions) {
    const auto points = assemble(jointsAt(framePosture()));
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 7u);
    for (std::size_t i = 0; i < 7; ++i) expectSlot((*points)[i], framePosture()[i], "slot");
    ASSERT_TRUE(memory.smoothedJoints);
    EXPECT_EQ(*memory.smoothedJoints, *points);
    ASSERT_EQ(memory.lastObserved.size(), 7u);
    // Slots are remembered under the mirrored kind.
    expectSlot(memory.lastObserved.at(Kind::leftEar), framePosture()[3], "ear slot A as leftEar");
    expectSlot(memory.lastObserved.at(Kind::leftEye), framePosture()[1], "eye slot 1 as leftEye");
    expectSlot(memory.lastObserved.at(Kind::rightShoulder), framePosture()[6], "shoulder slot B as rightShoulder");
}

// On the second frame leftEar is gone and rightEar moves from 0.45 to 0.47. Slot B keeps its
// remembered 0.65, and slot A moves 0.58 of the gap: 0.45 + 0.02 × 0.58 = 0.4616.
TEST_F(JointAssembly, AJointThatDisappearsKeepsItsSlot) {
    assemble(jointsAt(framePosture()));
    std::vector<TrackedJoint> next = without(jointsAt(framePosture()), Kind::leftEar);
    for (TrackedJoint& j : next) {
        if (j.kind == Kind::rightEar) j = cropJoint(Kind::rightEar, 0.47, 0.40);
    }
    const auto points = assemble(next);
    ASSERT_TRUE(points);
    expectSlot((*points)[4], {0.65, 0.40}, "ear slot B stays");
    expectSlot((*points)[3], {0.45 + 0.02 * 0.58, 0.40}, "ear slot A follows the rightEar");
}

// Nose and shoulder slot 5 both jump from 0.40 to 0.50. The nose moves 0.58 of the gap, giving
// 0.458, and the shoulder moves 0.28 of it, giving 0.428.
TEST_F(JointAssembly, SmoothingFactorsForHeadAndShoulders) {
    std::vector<JointSlot> posture = framePosture();
    posture[0].x = 0.40;
    posture[5].x = 0.40;
    assemble(jointsAt(posture));
    posture[0].x = 0.50;
    posture[5].x = 0.50;
    const auto points = assemble(jointsAt(posture));
    ASSERT_TRUE(points);
    EXPECT_NEAR((*points)[0].x, 0.458, 1e-12);
    EXPECT_NEAR((*points)[5].x, 0.428, 1e-12);
}

// On a fresh window with no ear visible, the ear slots come from the nose, the one visible ear or
// the baseline, always 0.2 apart. With the nose at 0.52 the slots land at 0.42 and 0.62, at the
// baseline's ear height 0.40.
TEST_F(JointAssembly, MissingEarsOnAWindowsFirstFrame) {
    const std::vector<TrackedJoint> shoulders = {cropJoint(Kind::rightShoulder, 0.3, 0.7),
                                                 cropJoint(Kind::leftShoulder, 0.7, 0.7)};
    struct Case {
        const char* name;
        std::vector<TrackedJoint> extra;
        JointSlot earA, earB;
    };
    const Case cases[] = {
        {"nose only: ear span about the nose at the baseline's ear height",
         {cropJoint(Kind::nose, 0.52, 0.38)}, {0.42, 0.40}, {0.62, 0.40}},
        {"rightEar only: ear slot B one ear span to its right",
         {cropJoint(Kind::nose, 0.52, 0.38), cropJoint(Kind::rightEar, 0.45, 0.41)}, {0.45, 0.41}, {0.65, 0.41}},
        {"leftEar only: ear slot A one ear span to its left",
         {cropJoint(Kind::leftEar, 0.61, 0.42)}, {0.41, 0.42}, {0.61, 0.42}},
        {"no head joint: the baseline's ears", {}, {0.4, 0.4}, {0.6, 0.4}},
    };
    // The same expectations hold for both layouts; only the ear slot index changes, 3 and 4 for
    // seven slots and 1 and 2 for five.
    for (bool seven : {true, false}) {
        for (const Case& c : cases) {
            memory.clear();
            std::vector<TrackedJoint> joints = shoulders;
            joints.insert(joints.end(), c.extra.begin(), c.extra.end());
            const auto points = assemble(joints, seven);
            ASSERT_TRUE(points) << c.name;
            const int earA = seven ? 3 : 1;
            expectSlot((*points)[earA], c.earA, c.name);
            expectSlot((*points)[earA + 1], c.earB, c.name);
        }
    }
}

// Each eye is 0.45 of its ear slot plus 0.55 of the nose: 0.45 × 0.45 + 0.55 × 0.55 = 0.505.
TEST_F(JointAssembly, EyesAreSynthesisedFromNoseAndEars) {
    std::vector<TrackedJoint> joints = without(without(jointsAt(framePosture()), Kind::leftEye), Kind::rightEye);
    auto points = assemble(joints);
    ASSERT_TRUE(points);
    expectSlot((*points)[1], {0.45 * 0.45 + 0.55 * 0.55, 0.40}, "eye slot 1 between ear A and nose");
    expectSlot((*points)[2], {0.45 * 0.65 + 0.55 * 0.55, 0.40}, "eye slot 2 between ear B and nose");

    // An ear on the nose: the eye goes half an eye span aside and 0.012 down.
    memory.clear();
    // The ear sits almost on the nose, so the blend cannot give a direction. Eye slot 1 is placed
    // half the baseline eye span 0.09 left of the nose, at 0.455, and 0.012 below, at 0.412.
    joints = {cropJoint(Kind::nose, 0.5, 0.4), cropJoint(Kind::rightEar, 0.503, 0.397)};
    points = assemble(joints);
    ASSERT_TRUE(points);
    expectSlot((*points)[1], {0.5 - 0.045, 0.412}, "eye slot 1 beside the nose");
    // The point near the corner would pass 1 after the offset and is clamped to 1 in both
    // coordinates.
    expectSlot(synthesizeEye({0.998, 0.995}, {0.998, 0.995}, 0.1), {1.0, 1.0}, "clamped");
}

// Confidence 0.05 leaves every joint unusable.
TEST_F(JointAssembly, FramesWithoutUsableJoints) {
    std::vector<TrackedJoint> faint = jointsAt(framePosture());
    for (TrackedJoint& j : faint) j.confidence = 0.05;
    // Right after a reset nothing can be seen and nothing changes.
    EXPECT_FALSE(assemble(faint));
    EXPECT_FALSE(memory.smoothedJoints);
    EXPECT_TRUE(memory.lastObserved.empty());

    // Once a frame passed, every slot keeps its remembered position.
    const auto first = assemble(jointsAt(framePosture()));
    ASSERT_TRUE(first);
    // With memory present, an unusable frame still returns a result, and every slot equals the
    // remembered one.
    const auto later = assemble(faint);
    ASSERT_TRUE(later);
    EXPECT_EQ(*later, *first);
    EXPECT_EQ(*assemble({}), *first);
}

TEST_F(JointAssembly, FiveSlotsIgnoreEyesButAnEyeCountsAsSeen) {
    // A lone eye in the five-slot layout has no slot of its own, so all five slots come from the
    // baseline. A result is still returned, and lastObserved holds five entries, none of them for
    // the eye.
    const auto points = assemble({cropJoint(Kind::leftEye, 0.9, 0.1)}, false);
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 5u);
    EXPECT_EQ(*points, baselineFiveSlots(baseline));
    EXPECT_EQ(memory.lastObserved.size(), 5u);
    EXPECT_EQ(memory.lastObserved.count(Kind::leftEye), 0u);
}

// Slot A from a nose at 0.05 would be 0.05 − 0.1 = −0.05 and clamps to 0; y takes the baseline ear
// height 0.4.
TEST_F(JointAssembly, SlotsAreClampedIntoTheSquare) {
    // The nose-derived ear slot A would lie left of the square.
    const auto points = assemble({cropJoint(Kind::nose, 0.05, 0.3)}, false);
    ASSERT_TRUE(points);
    expectSlot((*points)[1], {0.0, 0.4}, "clamped ear slot A");
}
