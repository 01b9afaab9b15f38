// A whole analyzeFrame (MoveNet Thunder detect + scoring + snapshots) on one
// 640 x 480 frame, next to the detector alone and the scoring alone, so that
// the scoring's share of a frame can be read off. The argument of the first
// two is the inference thread count (0 = all cores).
#include "engine/MoveNetDetector.h"
#include "engine/PostureAnalysisService.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

using namespace alignetta;

namespace {

// The astronaut photo of python3-imageio in a camera frame when it is
// installed (a person in view), else noise.
PixelBuffer benchmarkFrame() {
    PixelBuffer frame = PixelBuffer::create(640, 480);
    cv::Mat pixels = frame.mat();
    const cv::Mat photo =
        cv::imread("/usr/lib/python3/dist-packages/imageio/resources/images/astronaut.png", cv::IMREAD_COLOR);
    if (photo.empty()) {
        cv::RNG rng(7);
        rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
        return frame;
    }
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
    pixels.setTo(cv::Scalar(0, 0, 0, 255));
    cv::cvtColor(scaled, pixels(cv::Rect(80, 0, 480, 480)), cv::COLOR_BGR2BGRA);
    return frame;
}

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
    const PixelBuffer frame = benchmarkFrame();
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
    const PixelBuffer frame = benchmarkFrame();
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
