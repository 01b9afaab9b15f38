// What monitoring costs: CPU seconds per minute of a running session at the
// default cadence (500 ms), with the real camera layer on a file source (the
// astronaut photo at 30 frames a second), MoveNet and a store file; next to
// detection alone at the same cadence (120 analyses a minute), and to the
// camera alone (capture without a session). CPU time is the whole process's,
// all threads.
#include "engine/CalibrationService.h"
#include "engine/CameraService.h"
#include "engine/PostureAnalysisService.h"
#include "monitoring/AlertService.h"
#include "monitoring/SessionService.h"
#include "online/Analytics.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "storage/SettingsService.h"
#include "storage/StorageService.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include "BenchmarkSession.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgcodecs.hpp>

#include <ctime>

using namespace alignetta;
using bench::benchmarkBaseline;
using bench::NoSleep;
using bench::processCpuSeconds;

namespace {

const QString kPhoto = QStringLiteral("/usr/lib/python3/dist-packages/imageio/resources/images/astronaut.png");
constexpr int kWindowSeconds = 20;

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_MonitoringBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop for the window and answers the CPU seconds per minute.
double cpuPerMinuteOver(int seconds) {
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    // A blocking loop: the main thread sleeps between events, as in the app.
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = processCpuSeconds() - cpuBefore;
    return cpu / (double(wall.elapsed()) / 1000.0) * 60.0;
}

void monitoringSession(benchmark::State& state) {
    application();
    QTemporaryDir directory;
    UserDefaults defaults(directory.filePath(QStringLiteral("defaults.conf")));
    auto store = std::make_shared<StorageService>(directory.filePath(QStringLiteral("posture.db")), defaults);
    store->saveCalibrationBaseline(benchmarkBaseline());
    auto analysis = std::make_shared<PostureAnalysisService>();
    if (!analysis->isBackendAvailable(DetectionBackend::standard)) {
        state.SkipWithError("model not prepared; run scripts/prepare-models.sh");
        return;
    }
    auto settings = std::make_shared<SettingsService>(store);
    auto camera = CameraService::create({std::make_shared<LinuxCameraSystem>(kPhoto), nullptr});
    auto calibration = CalibrationService::create(camera, store);
    auto alerts = std::make_shared<AlertService>(store);
    SessionService::Dependencies dependencies;
    dependencies.sleepMonitor = std::make_shared<NoSleep>();
    NotificationCenter center;
    dependencies.notificationCenter = &center;
    auto service = SessionService::create(camera, analysis, alerts, store, settings, calibration,
                                          std::make_shared<NoopAnalyticsService>(), dependencies);
    for (auto _ : state) {
        service->startSession();
        cpuPerMinuteOver(2);  // model warm-up and first frames
        state.counters["cpu_s_per_min"] = cpuPerMinuteOver(kWindowSeconds);
        service->stopSession();
        camera->sessionQueue()->sync([] {});
    }
}

void cameraAlone(benchmark::State& state) {
    application();
    auto camera = CameraService::create({std::make_shared<LinuxCameraSystem>(kPhoto), nullptr});
    for (auto _ : state) {
        if (camera->start()) {
            state.SkipWithError("camera source missing");
            return;
        }
        state.counters["cpu_s_per_min"] = cpuPerMinuteOver(kWindowSeconds / 2);
        camera->stop();
        camera->sessionQueue()->sync([] {});
    }
}

// analyzeFrame on the same photo, 120 times (one minute at 500 ms), on the
// calling thread.
void detectionAlone(benchmark::State& state) {
    PostureAnalysisService analysis;
    if (!analysis.isBackendAvailable(DetectionBackend::standard)) {
        state.SkipWithError("model not prepared; run scripts/prepare-models.sh");
        return;
    }
    const cv::Mat photo = cv::imread(kPhoto.toStdString(), cv::IMREAD_COLOR);
    PixelBuffer frame = PixelBuffer::create(640, 480);
    drawFittedBGRA(photo, frame);
    const CalibrationBaseline baseline = benchmarkBaseline();
    const UserSettings settings;
    analysis.analyzeFrame(frame, baseline, settings, false, std::nullopt);
    for (auto _ : state) {
        const double before = processCpuSeconds();
        for (int i = 0; i < 120; ++i) {
            benchmark::DoNotOptimize(analysis.analyzeFrame(frame, baseline, settings, false, std::nullopt));
        }
        state.counters["cpu_s_per_min"] = processCpuSeconds() - before;
    }
}

}  // namespace

BENCHMARK(detectionAlone)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(cameraAlone)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(monitoringSession)->Iterations(1)->Repetitions(3)->Unit(benchmark::kSecond)->UseRealTime();
