// BlazeFace detect() on one 640 x 480 camera frame with the astronaut in view,
// next to MoveNet Lightning on the same frame as the baseline; the argument is
// the inference thread count (0 = all cores).
#include "BenchmarkFrame.h"

#include "engine/BlazeFaceDetector.h"
#include "engine/MoveNetDetector.h"

#include <benchmark/benchmark.h>

using namespace alignetta;

namespace {

template <typename Detector>
void detectFrame(benchmark::State& state) {
    Detector detector;
    if (!detector.isAvailable()) {
        state.SkipWithError("model not prepared; run scripts/prepare-models.sh");
        return;
    }
    const int threadsBefore = InferenceModel::threadCount();
    InferenceModel::setThreadCount(static_cast<int>(state.range(0)));
    const PixelBuffer frame = bench::astronautFrame();
    detector.detect(frame);  // warm-up: the first run sets up the engine's buffers
    for (auto _ : state) {
        benchmark::DoNotOptimize(detector.detect(frame));
    }
    InferenceModel::setThreadCount(threadsBefore);
}

}  // namespace

BENCHMARK_TEMPLATE(detectFrame, BlazeFaceDetector)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(detectFrame, MoveNetLightningDetector)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
