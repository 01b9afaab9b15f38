// detect() on one 640 x 480 frame for both MoveNet models and for the
// BlazeFace face detector (run when a frame has no body joints), so each is
// measured next to the others in one run; the argument is the inference
// thread count (0 = all cores).
#include "engine/BlazeFaceDetector.h"
#include "engine/MoveNetDetector.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

using namespace alignetta;

namespace {

PixelBuffer benchmarkFrame() {
    PixelBuffer frame = PixelBuffer::create(640, 480);
    cv::Mat pixels = frame.mat();
    cv::RNG rng(7);
    rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
    return frame;
}

template <typename Detector>
void detectFrame(benchmark::State& state) {
    Detector detector;
    if (!detector.isAvailable()) {
        state.SkipWithError("model not prepared; run scripts/prepare-models.sh");
        return;
    }
    const int threadsBefore = InferenceModel::threadCount();
    InferenceModel::setThreadCount(static_cast<int>(state.range(0)));
    const PixelBuffer frame = benchmarkFrame();
    detector.detect(frame);  // warm-up: first run sets up the engine's buffers
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.detect(frame));
    }
    InferenceModel::setThreadCount(threadsBefore);
}

}  // namespace

BENCHMARK_TEMPLATE(detectFrame, MoveNetThunderDetector)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(detectFrame, MoveNetLightningDetector)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(detectFrame, BlazeFaceDetector)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
