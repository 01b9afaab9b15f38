// detect() on one 640 x 480 frame for both MoveNet models (all cores).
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
    const PixelBuffer frame = benchmarkFrame();
    detector.detect(frame);  // warm-up: first run sets up the engine's buffers
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.detect(frame));
    }
}

}  // namespace

BENCHMARK_TEMPLATE(detectFrame, MoveNetThunderDetector)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(detectFrame, MoveNetLightningDetector)->Unit(benchmark::kMillisecond);
