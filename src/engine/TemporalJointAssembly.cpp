/*
 * Builds one frame's joint slots for the temporal model from the detector's joints, the slots
 * remembered from earlier frames and the calibration baseline, then smooths them over time.
 * assembleJointSlots starts from the baseline's slots and overwrites each slot with this frame's
 * joint or its remembered position. It estimates missing ears from the other ear or the nose and
 * missing eyes with synthesizeEye, then blends the result into the smoothed slots held in
 * JointMemory. The smoothed slots are also written back as the remembered positions, so the next
 * frame falls back on smoothed positions rather than raw ones.
 */
#include "engine/TemporalJointAssembly.h"

#include <algorithm>
#include <cmath>

namespace alignetta::temporal {

namespace {

using Kind = TrackedJoint::Kind;

std::optional<JointSlot> lookup(const std::map<Kind, JointSlot>& table, Kind kind) {
    const auto found = table.find(kind);
    if (found == table.end()) return std::nullopt;
    return found->second;
}

// The kind each slot is remembered as, in slot order.
constexpr Kind kSevenSlotMemory[] = {Kind::nose,    Kind::leftEye,      Kind::rightEye,     Kind::leftEar,
                                     Kind::rightEar, Kind::leftShoulder, Kind::rightShoulder};
constexpr Kind kFiveSlotMemory[] = {Kind::nose, Kind::leftEar, Kind::rightEar, Kind::leftShoulder,
                                    Kind::rightShoulder};
constexpr Kind kVisibleKinds[] = {Kind::nose,     Kind::leftEye,      Kind::rightEye,     Kind::leftEar,
                                  Kind::rightEar, Kind::leftShoulder, Kind::rightShoulder};

}  // namespace

JointSlot synthesizeEye(const JointSlot& nose, const JointSlot& ear, double dx) {
    const auto clamp01 = [](double v) { return std::clamp(v, 0.0, 1.0); };
    // An ear within 0.004 of the nose in both axes gives no direction, so the eye goes dx to the
    // side of the nose and 0.012 below it; otherwise it sits 45% of the way to the ear, with no
    // drop.
    if (std::abs(ear.x - nose.x) <= 0.004 && std::abs(ear.y - nose.y) <= 0.004) {
        return {clamp01(nose.x + dx), clamp01(nose.y + 0.012)};
    }
    return {clamp01(0.45 * ear.x + 0.55 * nose.x), clamp01(0.45 * ear.y + 0.55 * nose.y)};
}

std::optional<std::vector<JointSlot>> assembleJointSlots(JointMemory& memory, const std::vector<TrackedJoint>& joints,
                                                         const CalibrationBaseline& baseline, int frameWidth,
                                                         int frameHeight, bool sevenSlots) {
    const auto current = cropJoints(joints, frameWidth, frameHeight);
    const auto& last = memory.lastObserved;
    const auto c = [&](Kind kind) { return lookup(current, kind); };
    const auto l = [&](Kind kind) { return lookup(last, kind); };

    const std::vector<JointSlot> base = sevenSlots ? baselineSevenSlots(baseline) : baselineFiveSlots(baseline);
    std::vector<JointSlot> j = base;
    const int nose = 0;
    const int earA = sevenSlots ? 3 : 1;
    const int earB = earA + 1;
    const int shoulderA = earA + 2;
    const int shoulderB = earA + 3;

    const auto firstOf = [](std::initializer_list<std::optional<JointSlot>> candidates) -> std::optional<JointSlot> {
        for (const auto& candidate : candidates) {
            if (candidate) return candidate;
        }
        return std::nullopt;
    };

    const std::optional<JointSlot> noseSeen = firstOf({c(Kind::nose), l(Kind::nose)});
    if (noseSeen) j[nose] = *noseSeen;
    // Shoulder A takes the detected right shoulder, else slot A's remembered position, which is
    // stored as leftShoulder.
    if (auto s = firstOf({c(Kind::rightShoulder), l(Kind::leftShoulder)})) j[shoulderA] = *s;
    if (auto s = firstOf({c(Kind::leftShoulder), l(Kind::rightShoulder)})) j[shoulderB] = *s;

    // Example: baseline ears at x 0.445 and 0.595 give a span of 0.15, so with only ear B seen at
    // 0.60, ear A goes to 0.45 at the same height.
    const double earSpan = std::max(0.08, std::abs(base[earB].x - base[earA].x));
    const auto earFromA = firstOf({c(Kind::rightEar), l(Kind::leftEar)});
    const auto earFromB = firstOf({c(Kind::leftEar), l(Kind::rightEar)});
    // A missing ear sits one calibrated ear span beside the other one.
    if (earFromA) {
        j[earA] = *earFromA;
    } else if (earFromB) {
        j[earA] = {earFromB->x - earSpan, earFromB->y};
    } else if (noseSeen) {
        // With no ear but a nose, each ear sits half a span beside the nose at the baseline's
        // height; with neither, the baseline ear stays.
        j[earA] = {noseSeen->x - 0.5 * earSpan, base[earA].y};
    }
    if (earFromB) {
        j[earB] = *earFromB;
    } else if (earFromA) {
        j[earB] = {earFromA->x + earSpan, earFromA->y};
    } else if (noseSeen) {
        j[earB] = {noseSeen->x + 0.5 * earSpan, base[earB].y};
    }

    if (sevenSlots) {
        const double eyeSpan = std::max(0.04, std::abs(base[2].x - base[1].x));
        if (auto eye = firstOf({c(Kind::rightEye), l(Kind::leftEye)})) {
            j[1] = *eye;
        } else {
            // Eyes are estimated from the nose and ear slots filled above, so those must be set
            // first.
            j[1] = synthesizeEye(j[0], j[3], -0.5 * eyeSpan);
        }
        if (auto eye = firstOf({c(Kind::leftEye), l(Kind::rightEye)})) {
            j[2] = *eye;
        } else {
            j[2] = synthesizeEye(j[0], j[4], 0.5 * eyeSpan);
        }
    }

    const bool anyVisible =
        std::any_of(std::begin(kVisibleKinds), std::end(kVisibleKinds), [&](Kind k) { return current.count(k) > 0; });
    // This check runs before memory is touched; when memory holds positions, a frame showing
    // nothing is still assembled entirely from remembered ones.
    if (!anyVisible && last.empty()) return std::nullopt;

    j = clampSlots(std::move(j));
    if (!memory.smoothedJoints) {
        // The first frame after clear() is taken as it is, with no smoothing.
        memory.smoothedJoints = j;
    } else {
        std::vector<JointSlot>& s = *memory.smoothedJoints;
        const std::size_t headSlots = j.size() - 2;
        for (std::size_t i = 0; i < j.size() && i < s.size(); ++i) {
            // The last two slots are the shoulders, which follow more slowly. Example: smoothed x
            // 0.50 and new x 0.60 give 0.558 for a head slot and 0.528 for a shoulder.
            const double alpha = i < headSlots ? headSlotSmoothing : shoulderSlotSmoothing;
            s[i].x += (j[i].x - s[i].x) * alpha;
            s[i].y += (j[i].y - s[i].y) * alpha;
        }
    }
    const std::vector<JointSlot>& smoothed = *memory.smoothedJoints;
    const Kind* kinds = sevenSlots ? kSevenSlotMemory : kFiveSlotMemory;
    for (std::size_t i = 0; i < smoothed.size(); ++i) memory.lastObserved[kinds[i]] = smoothed[i];
    return smoothed;
}

}  // namespace alignetta::temporal
