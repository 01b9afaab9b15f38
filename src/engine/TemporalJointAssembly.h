#pragma once

#include "engine/TemporalFeatureFrame.h"

#include <map>
#include <optional>
#include <vector>

namespace alignetta::temporal {

// What the joint assembly keeps between the frames of one window: the slots
// of the previous frame after smoothing, and each slot's last smoothed
// position under the kind the slot is remembered as (ear slot A, filled from
// the detector's rightEar, is remembered as leftEar, and so on).
struct JointMemory {
    std::optional<std::vector<JointSlot>> smoothedJoints;
    std::map<TrackedJoint::Kind, JointSlot> lastObserved;

    void clear() {
        smoothedJoints.reset();
        lastObserved.clear();
    }
};

constexpr double headSlotSmoothing = 0.58;
constexpr double shoulderSlotSmoothing = 0.28;

// One frame's complete, smoothed slots (seven or five): each slot from this
// frame's joint, else the slot's remembered position, else synthesised from
// its neighbours, else the baseline's position. Nothing when the frame has no
// usable head or shoulder joint and nothing is remembered; memory is then
// left as it was.
std::optional<std::vector<JointSlot>> assembleJointSlots(JointMemory& memory, const std::vector<TrackedJoint>& joints,
                                                         const CalibrationBaseline& baseline, int frameWidth,
                                                         int frameHeight, bool sevenSlots);

// An eye between the nose and an ear; dx shifts it from the nose when the ear
// sits on the nose.
JointSlot synthesizeEye(const JointSlot& nose, const JointSlot& ear, double dx);

}  // namespace alignetta::temporal
