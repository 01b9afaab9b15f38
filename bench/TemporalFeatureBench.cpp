// The per-frame work of the temporal model outside the inference: assembling
// the joint slots and rebuilding the 20-row input sequence.
#include "engine/TemporalFeatureFrame.h"
#include "engine/TemporalJointAssembly.h"

#include <benchmark/benchmark.h>

using namespace alignetta;
using namespace alignetta::temporal;

namespace {

// Seven head and shoulder joints at fixed positions. Each x is moved right by `shift`, each y is
// unchanged, and every confidence is 0.8.
std::vector<TrackedJoint> frameJoints(double shift) {
    using Kind = TrackedJoint::Kind;
    const std::pair<Kind, JointSlot> points[] = {
        {Kind::nose, {0.55, 0.60}},         {Kind::rightEye, {0.50, 0.65}}, {Kind::leftEye, {0.60, 0.65}},
        {Kind::rightEar, {0.45, 0.60}},     {Kind::leftEar, {0.65, 0.60}},  {Kind::rightShoulder, {0.30, 0.30}},
        {Kind::leftShoulder, {0.70, 0.30}},
    };
    std::vector<TrackedJoint> joints;
    for (const auto& [kind, p] : points) {
        TrackedJoint j;
        j.kind = kind;
        j.x = p.x + shift;
        j.y = p.y;
        j.confidence = 0.8;
        joints.push_back(j);
    }
    return joints;
}

// Matches frameJoints(0): the ears at 0.45 and 0.65 give a separation of 0.2, the shoulders at
// 0.30 and 0.70 give a width of 0.4, and the nose and ear y values are 0.6.
CalibrationBaseline baseline() {
    CalibrationBaseline b;
    b.noseYNormalized = 0.6;
    b.earMidpointYNormalized = 0.6;
    b.earSeparationNormalized = 0.2;
    b.shoulderWidthNormalized = 0.4;
    b.leftShoulderYNormalized = 0.3;
    b.rightShoulderYNormalized = 0.3;
    return b;
}

void BM_BuildInputSequence(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const CalibrationBaseline b = baseline();
    JointMemory memory;
    std::vector<SlotRow> window;
    // Fills a full window of windowLength frames that drift 0.001 per frame, all through one
    // JointMemory as a live stream would, so that only buildInputSequence is timed.
    for (int t = 0; t < windowLength; ++t) {
        // The slot layout follows the feature width through usesSevenSlots, so each argument
        // builds rows of the shape it expects.
        const auto points = assembleJointSlots(memory, frameJoints(0.001 * t), b, 640, 480, usesSevenSlots(width));
        window.push_back(flatten(*points));
    }
    const std::vector<double> neutral = neutralFeature(b, width);
    for (auto _ : state) benchmark::DoNotOptimize(buildInputSequence(window, neutral, width));
}
// Each argument is a feature width; the three sizes are timed next to each other.
BENCHMARK(BM_BuildInputSequence)->Arg(146)->Arg(90)->Arg(85);

void BM_AssembleJointSlots(benchmark::State& state) {
    const CalibrationBaseline b = baseline();
    const std::vector<TrackedJoint> joints = frameJoints(0);
    JointMemory memory;
    // The memory is kept across iterations, so every call after the first sees the joints of the
    // call before.
    for (auto _ : state) benchmark::DoNotOptimize(assembleJointSlots(memory, joints, b, 640, 480, true));
}
BENCHMARK(BM_AssembleJointSlots);

}  // namespace
