// XNNPACK against OpenCV DNN on both MoveNet models, in one process and
// interleaved frame by frame (the order alternates), so that both engines see
// the same machine load. Per model and thread count (1, 2, 4, all cores) the
// counters give the medians per frame of wall time and of process CPU time
// (all threads) and the ratio XNNPACK / OpenCV of each.
//
// CPU time of a frame includes a short idle pause after detect(): thread
// pools that spin while waiting for work bill that time to the frame, as they
// would between the frames of a monitoring session.
#include "engine/MoveNetDetector.h"
#include "platform/Paths.h"

#include "BenchmarkFrame.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <time.h>

using namespace alignetta;

namespace {

double processCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : (n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2);
}

struct Samples {
    std::vector<double> wall, cpu;
};

constexpr auto kIdlePause = std::chrono::milliseconds(15);

void measure(MoveNetDetectorCore& detector, const PixelBuffer& frame, Samples& samples) {
    const double cpuStart = processCpuMilliseconds();
    const auto wallStart = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(detector.detect(frame));
    const auto wallEnd = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(kIdlePause);
    samples.cpu.push_back(processCpuMilliseconds() - cpuStart);
    samples.wall.push_back(std::chrono::duration<double, std::milli>(wallEnd - wallStart).count());
}

// range(0): 0 Thunder, 1 Lightning.
struct PoseModel {
    explicit PoseModel(std::int64_t index)
        : thunder(index == 0),
          resource(thunder ? MoveNetThunderDetector::resourceName : MoveNetLightningDetector::resourceName),
          side(thunder ? MoveNetThunderDetector::inputDimension : MoveNetLightningDetector::inputDimension),
          path((paths::modelsDirectory() + "/" + resource + ".onnx").toStdString()) {}
    MoveNetDetectorCore detector(InferenceEngine engine) const { return {resource, side, path, engine}; }

    bool thunder;
    const char* resource;
    int side;
    std::string path;
};

// range(0): the model; range(1): threads (0 = all cores).
void interleavedEngines(benchmark::State& state) {
    const PoseModel model(state.range(0));
    MoveNetDetectorCore openCV = model.detector(InferenceEngine::openCV);
    MoveNetDetectorCore xnnpack = model.detector(InferenceEngine::xnnpack);
    if (!openCV.isAvailable() || !xnnpack.isAvailable()) {
        state.SkipWithError("model not prepared (scripts/prepare-models.sh) or XNNPACK missing");
        return;
    }
    const int threadsBefore = InferenceModel::threadCount();
    InferenceModel::setThreadCount(static_cast<int>(state.range(1)));
    state.SetLabel(std::string(model.thunder ? "thunder" : "lightning") + " threads " +
                   std::to_string(InferenceModel::threadCount()));
    const PixelBuffer frame = bench::astronautFrame();
    openCV.detect(frame);  // warm-up: first runs set up buffers and pools
    xnnpack.detect(frame);

    Samples ocv, xnn;
    bool xnnpackFirst = false;
    for (auto _ : state) {
        if (xnnpackFirst) measure(xnnpack, frame, xnn);
        measure(openCV, frame, ocv);
        if (!xnnpackFirst) measure(xnnpack, frame, xnn);
        xnnpackFirst = !xnnpackFirst;
    }
    InferenceModel::setThreadCount(threadsBefore);

    const double ocvWall = median(ocv.wall), xnnWall = median(xnn.wall);
    const double ocvCpu = median(ocv.cpu), xnnCpu = median(xnn.cpu);
    state.counters["ocv_wall_ms"] = ocvWall;
    state.counters["xnn_wall_ms"] = xnnWall;
    state.counters["wall_ratio"] = xnnWall / ocvWall;
    state.counters["ocv_cpu_ms"] = ocvCpu;
    state.counters["xnn_cpu_ms"] = xnnCpu;
    state.counters["cpu_ratio"] = xnnCpu / ocvCpu;
}

// Load plus the first detect, as at the start of monitoring or calibration:
// counters give the medians per engine and their ratio. range(0) as above;
// one thread.
void loadAndFirstFrame(benchmark::State& state) {
    const PoseModel model(state.range(0));
    const int threadsBefore = InferenceModel::threadCount();
    InferenceModel::setThreadCount(1);
    state.SetLabel(model.thunder ? "thunder" : "lightning");
    const PixelBuffer frame = bench::astronautFrame();
    std::vector<double> wall[2];
    bool available = true;
    for (auto _ : state) {
        for (InferenceEngine engine : {InferenceEngine::openCV, InferenceEngine::xnnpack}) {
            const auto start = std::chrono::steady_clock::now();
            MoveNetDetectorCore detector = model.detector(engine);
            available = available && detector.isAvailable();
            if (available) benchmark::DoNotOptimize(detector.detect(frame));
            wall[engine == InferenceEngine::xnnpack].push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
    }
    InferenceModel::setThreadCount(threadsBefore);
    if (!available) {
        state.SkipWithError("model not prepared (scripts/prepare-models.sh) or XNNPACK missing");
        return;
    }
    state.counters["ocv_ms"] = median(wall[0]);
    state.counters["xnn_ms"] = median(wall[1]);
    state.counters["ratio"] = median(wall[1]) / median(wall[0]);
}

}  // namespace

BENCHMARK(loadAndFirstFrame)->Arg(0)->Arg(1)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(interleavedEngines)
    ->ArgsProduct({{0, 1}, {1, 2, 4, 0}})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
