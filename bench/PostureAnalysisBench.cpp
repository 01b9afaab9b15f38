// A whole analyzeFrame (MoveNet Thunder detect + scoring + snapshots) on one
// 640 x 480 frame, next to the detector alone and the scoring alone, so that
// the scoring's share of a frame can be read off. The argument of the first
// two is the inference thread count (0 = all cores).
#include "engine/MoveNetDetector.h"
#include "engine/PostureAnalysisService.h"

#include "BenchmarkFrame.h"

#include <benchmark/benchmark.h>

using namespace alignetta;

namespace {

CalibrationBaseline benchmarkBaseline() {
    CalibrationBaseline b;
    b.id = QUuid::createUuid();
    b.earSeparationNormalized = 0.10;
    b.shoulderWidthNormalized = 0.40;
    b.noseToEarRatio = -0.15;
    b.earShoulderYOffsetNormalized = 0.25;
    return b;
}

void setThreads(benchmark::State& state) { InferenceModel::setThreadCount(static_cast<int>(state.range(0))); }

void detectOnly(benchmark::State& state) {
    MoveNetThunderDetector detector;
    if (!detector.isAvailable()) {
        state.SkipWithError("model not prepared; run scripts/prepare-models.sh");
        return;
    }
    const int threadsBefore = InferenceModel::threadCount();
    setThreads(state);
    const PixelBuffer frame = bench::astronautFrame();
    detector.detect(frame);
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.detect(frame));
    }
    InferenceModel::setThreadCount(threadsBefore);
}

void analyzeFrame(benchmark::State& state) {
    PostureAnalysisService service;
    if (!service.isBackendAvailable(DetectionBackend::standard)) {
        state.SkipWithError("model not prepared; run scripts/prepare-models.sh");
        return;
    }
    const int threadsBefore = InferenceModel::threadCount();
    setThreads(state);
    const PixelBuffer frame = bench::astronautFrame();
    const CalibrationBaseline baseline = benchmarkBaseline();
    const UserSettings settings;
    CalibrationMetricProfile profile;
    profile.verticalCompressionAvg = 0.25;
    service.analyzeFrame(frame, baseline, settings, false, profile);
    for (auto _ : state) {
        benchmark::DoNotOptimize(service.analyzeFrame(frame, baseline, settings, false, profile));
    }
    InferenceModel::setThreadCount(threadsBefore);
}

// Scoring alone on seven joints, with the debug metrics and the ids, as one
// frame's share of analyzeFrame beyond the detector.
void scoreFrame(benchmark::State& state) {
    using Kind = TrackedJoint::Kind;
    const std::vector<TrackedJoint> joints{
        {Kind::nose, 0.50, 0.62, std::nullopt, 0.9},        {Kind::leftEye, 0.53, 0.64, std::nullopt, 0.9},
        {Kind::rightEye, 0.47, 0.64, std::nullopt, 0.9},    {Kind::leftEar, 0.56, 0.60, std::nullopt, 0.8},
        {Kind::rightEar, 0.44, 0.60, std::nullopt, 0.8},    {Kind::leftShoulder, 0.70, 0.35, std::nullopt, 0.7},
        {Kind::rightShoulder, 0.30, 0.35, std::nullopt, 0.7}};
    const CalibrationBaseline baseline = benchmarkBaseline();
    const UserSettings settings;
    CalibrationMetricProfile profile;
    profile.verticalCompressionAvg = 0.25;
    PostureScoringState scoringState;
    for (auto _ : state) {
        const auto usable = PostureScoring::usableJoints(joints);
        benchmark::DoNotOptimize(PostureScoring::scoreFrame(usable, baseline, profile, settings,
                                                            DetectionBackend::standard, {}, scoringState));
        benchmark::DoNotOptimize(QUuid::createUuid());
        benchmark::DoNotOptimize(QUuid::createUuid());
        benchmark::DoNotOptimize(PostureAnalysisService::debugMetrics(usable, profile, 0.8));
    }
}

}  // namespace

BENCHMARK(detectOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(analyzeFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(scoreFrame)->Unit(benchmark::kMicrosecond);
