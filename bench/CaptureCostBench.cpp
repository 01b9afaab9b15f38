// What a running session costs with a webcam-like source: the real camera
// service on a generated 30 fps MJPEG video (640 x 480 and 1280 x 720), the
// session at its default cadence (500 ms) with the real analysis, no window.
//
// sessionCpu/<height>: CPU seconds per wall second of the whole process over
// a fixed window, next to the CPU of the same number of analyses run alone on
// the calling thread (detection_cpu_per_s), and their ratio.
//
// memory*/<scenario>: the peak resident set (VmHWM) of the process after
//   session          a running session;
//   manual           a manual calibration, then a running session;
//   automatic        a manual calibration, a session, then three automatic
//                    recalibrations (rss_after_1..3: resident set after each).
// Peak RSS only grows within a process: run each memory scenario in its own
// process (bench/capture-cost.sh does).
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

#include "BenchmarkFrame.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include "BenchmarkSession.h"

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <unistd.h>

using namespace alignetta;
using bench::benchmarkBaseline;
using bench::NoSleep;
using bench::processCpuSeconds;

namespace {

constexpr int kWindowSeconds = 20;

// A field of /proc/self/status in MB (VmRSS, VmHWM).
double statusMegabytes(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith(prefix)) continue;
        return line.mid(prefix.size()).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return -1;
}

// With CAPTURE_COST_THREADS set: each thread's CPU seconds, to see where
// the time goes.
void printThreadCpu() {
    if (qEnvironmentVariableIsEmpty("CAPTURE_COST_THREADS")) return;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks.filePath(id + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const int close = line.lastIndexOf(')');
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        const double ticks = fields.value(11).toDouble() + fields.value(12).toDouble();
        std::fprintf(stderr, "  %-30s %.2f s\n", line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1).constData(),
                     ticks / double(sysconf(_SC_CLK_TCK)));
    }
}

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "bench_CaptureCostBench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs the event loop (the main thread sleeps between events, as in the app).
void runFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop until done() holds or the limit passes; whether it held.
bool runUntil(const std::function<bool()>& done, int limitMs) {
    QElapsedTimer wall;
    wall.start();
    while (!done()) {
        if (wall.elapsed() > limitMs) return false;
        runFor(50);
    }
    return true;
}

const char* const kWriteVideoVariable = "ALIGNETTA_BENCH_WRITE_VIDEO";

// A looping 3-second MJPEG video of the astronaut in view, swaying a few
// pixels so that no two neighbouring frames are the same, like a webcam's.
bool writeVideo(const QString& path, int width, int height) {
    cv::VideoWriter writer(path.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, cv::Size(width, height));
    if (!writer.isOpened()) return false;
    const PixelBuffer base = bench::astronautFrame();
    cv::Mat scene;
    cv::cvtColor(base.mat(), scene, cv::COLOR_BGRA2BGR);
    cv::resize(scene, scene, cv::Size(height * 4 / 3, height), 0, 0, cv::INTER_LINEAR);
    for (int i = 0; i < 90; ++i) {
        cv::Mat frame(height, width, CV_8UC3, cv::Scalar(40, 40, 40));
        const int shift = int(std::lround(6 * std::sin(i * 2 * M_PI / 90)));
        const int x = (width - scene.cols) / 2 + shift;
        const cv::Rect target = cv::Rect(x, 0, scene.cols, scene.rows) & cv::Rect(0, 0, width, height);
        scene(cv::Rect(target.x - x, 0, target.width, target.height)).copyTo(frame(target));
        writer.write(frame);
    }
    return true;
}

// A run of this program started with the variable set ("path:WIDTHxHEIGHT")
// only writes that video and exits, before the benchmarks start.
const bool videoWriterRun = [] {
    const QString spec = qEnvironmentVariable(kWriteVideoVariable);
    if (spec.isEmpty()) return false;
    const qsizetype colon = spec.lastIndexOf(QLatin1Char(':'));
    const QStringList size = spec.mid(colon + 1).split(QLatin1Char('x'));
    const bool written = colon > 0 && size.size() == 2 && writeVideo(spec.left(colon), size[0].toInt(), size[1].toInt());
    std::fflush(stdout);
    _exit(written ? 0 : 1);
}();

// The video is written by a child run of this program: the encoder's memory,
// which the app never has, stays out of this process's peak.
QString generateVideo(const QTemporaryDir& folder, int width, int height) {
    const QString path = folder.filePath(QStringLiteral("camera-%1x%2.avi").arg(width).arg(height));
    application();
    QProcess writer;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kWriteVideoVariable), QStringLiteral("%1:%2x%3").arg(path).arg(width).arg(height));
    writer.setProcessEnvironment(environment);
    writer.start(QCoreApplication::applicationFilePath(), {});
    if (!writer.waitForFinished(120000) || writer.exitStatus() != QProcess::NormalExit || writer.exitCode() != 0) return {};
    return path;
}

// The services as the app wires them, on a video source.
struct App {
    explicit App(const QString& video, bool withBaseline) {
        application();
        defaults = std::make_unique<UserDefaults>(folder.filePath(QStringLiteral("defaults.conf")));
        store = std::make_shared<StorageService>(folder.filePath(QStringLiteral("posture.db")), *defaults);
        if (withBaseline) store->saveCalibrationBaseline(benchmarkBaseline());
        analysis = std::make_shared<PostureAnalysisService>();
        settings = std::make_shared<SettingsService>(store);
        camera = CameraService::create({std::make_shared<LinuxCameraSystem>(video), nullptr});
        calibration = CalibrationService::create(camera, store);
        alerts = std::make_shared<AlertService>(store);
        SessionService::Dependencies dependencies;
        dependencies.sleepMonitor = std::make_shared<NoSleep>();
        dependencies.notificationCenter = &center;
        session = SessionService::create(camera, analysis, alerts, store, settings, calibration,
                                         std::make_shared<NoopAnalyticsService>(), dependencies);
        calibration->setIsSessionActive([weak = std::weak_ptr<SessionService>(session)] {
            auto s = weak.lock();
            return s && s->currentSession().has_value();
        });
        analyses = session->liveSnapshotPublisher().subscribe([this](const LiveAnalysisSnapshot&) { ++count; });
    }
    ~App() {
        session->stopSession();
        camera->sessionQueue()->sync([] {});
        runFor(200);
    }

    bool available() const { return analysis->isBackendAvailable(DetectionBackend::standard); }

    // A manual calibration on the video, saved.
    bool calibrate() {
        if (calibration->startCalibration()) return false;
        // Capturing until enough frames with a person came, then analysing.
        runUntil([&] { return calibration->state().kind == CalibrationState::Kind::ready ||
                              calibration->state().kind == CalibrationState::Kind::failed; },
                 90000);
        if (calibration->state().kind != CalibrationState::Kind::ready) return false;
        return calibration->saveCalibration().isSuccess();
    }

    bool autoRecalibrate() {
        std::atomic<bool> done{false};
        if (!calibration->startAutoRecalibration([&done](const CalibrationResult&) { done = true; })) return false;
        return runUntil([&] { return done.load(); }, 60000);
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults;
    std::shared_ptr<StorageService> store;
    std::shared_ptr<PostureAnalysisService> analysis;
    std::shared_ptr<SettingsService> settings;
    std::shared_ptr<CameraService> camera;
    std::shared_ptr<CalibrationService> calibration;
    std::shared_ptr<AlertService> alerts;
    NotificationCenter center;
    std::shared_ptr<SessionService> session;
    std::atomic<int> count{0};
    Cancellable analyses;
};

// The frame the analyses alone run on: one decoded frame of the video,
// fitted as the camera fits it.
PixelBuffer videoFrame(const QString& video) {
    cv::VideoCapture capture(video.toStdString(), cv::CAP_FFMPEG);
    cv::Mat image;
    capture.read(image);
    PixelBuffer frame = PixelBuffer::create(CameraService::frameWidth, CameraService::frameHeight);
    drawFittedBGRA(image, frame);
    return frame;
}

void sessionCpu(benchmark::State& state) {
    QTemporaryDir folder;
    const QString video = generateVideo(folder, int(state.range(0)), int(state.range(1)));
    if (video.isEmpty()) return state.SkipWithError("cannot write an MJPEG video");
    for (auto _ : state) {
        int analyses = 0;
        double sessionCpuPerSecond = 0;
        double wallSeconds = 0;
        {
            App app(video, true);
            if (!app.available()) return state.SkipWithError("model not prepared; run scripts/prepare-models.sh");
            app.session->startSession();
            runFor(3000);  // model warm-up and first frames
            const int countBefore = app.count;
            const double cpuBefore = processCpuSeconds();
            QElapsedTimer wall;
            wall.start();
            runFor(kWindowSeconds * 1000);
            wallSeconds = double(wall.elapsed()) / 1000.0;
            sessionCpuPerSecond = (processCpuSeconds() - cpuBefore) / wallSeconds;
            analyses = app.count - countBefore;
            printThreadCpu();
        }
        // The same number of analyses alone, on the calling thread.
        PostureAnalysisService analysis;
        const PixelBuffer frame = videoFrame(video);
        const CalibrationBaseline baseline = benchmarkBaseline();
        const UserSettings settings;
        analysis.analyzeFrame(frame, baseline, settings, false, std::nullopt);
        const double before = processCpuSeconds();
        for (int i = 0; i < analyses; ++i) {
            benchmark::DoNotOptimize(analysis.analyzeFrame(frame, baseline, settings, false, std::nullopt));
        }
        const double detectionCpuPerSecond = (processCpuSeconds() - before) / wallSeconds;
        state.counters["analyses"] = analyses;
        state.counters["session_cpu_per_s"] = sessionCpuPerSecond;
        state.counters["detection_cpu_per_s"] = detectionCpuPerSecond;
        state.counters["ratio"] = sessionCpuPerSecond / detectionCpuPerSecond;
    }
}

enum Scenario { runningSession = 0, afterManualCalibration = 1, afterAutomaticRecalibrations = 2 };

void peakMemory(benchmark::State& state) {
    QTemporaryDir folder;
    const QString video = generateVideo(folder, 640, 480);
    if (video.isEmpty()) return state.SkipWithError("cannot write an MJPEG video");
    const auto scenario = Scenario(state.range(0));
    for (auto _ : state) {
        App app(video, scenario == runningSession);
        if (!app.available()) return state.SkipWithError("model not prepared; run scripts/prepare-models.sh");
        if (scenario != runningSession && !app.calibrate()) return state.SkipWithError("calibration failed");
        app.session->startSession();
        runFor(10000);
        if (app.count == 0) return state.SkipWithError("the session analysed nothing");
        if (scenario == afterAutomaticRecalibrations) {
            for (int i = 1; i <= 3; ++i) {
                if (!app.autoRecalibrate()) return state.SkipWithError("automatic recalibration failed");
                runFor(5000);
                state.counters["rss_after_" + std::to_string(i)] = statusMegabytes("VmRSS");
            }
        }
        state.counters["rss_mb"] = statusMegabytes("VmRSS");
        state.counters["peak_rss_mb"] = statusMegabytes("VmHWM");
    }
}

}  // namespace

BENCHMARK(sessionCpu)->Args({640, 480})->Args({1280, 720})->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(peakMemory)
    ->ArgName("scenario")
    ->Arg(runningSession)
    ->Arg(afterManualCalibration)
    ->Arg(afterAutomaticRecalibrations)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
