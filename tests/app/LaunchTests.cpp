// Starts the real executable under a virtual display, as a user would, with a
// home and a temporary folder of its own, no backend configuration and a
// photo as the camera.

#include "appstate/LaunchProfiler.h"
#include "support/TemporaryDirectory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

using namespace alignetta;

namespace {

// The metric names a launch must record first, in this order. The tests compare only the leading
// part of the recorded list with it, so a record added after the last phase passes, but one
// inserted between these names fails.
const QStringList kStartupPhases = {
    "StorageService initialized",
    "SettingsService initialized",
    "HistoryService initialized",
    "AlertService initialized",
    "UpdaterService initialized",
    "FeatureRequestCollectionService initialized",
    "CameraService initialized",
    "PostureAnalysisService initialized",
    "CalibrationService initialized",
    "AnalyticsService initialized",
    "SessionService initialized",
    "Auth configuration/store initialized",
    "AppState initialized",
    "MenuBarController initialized",
    "Dynamic app icon applied",
    "Launch UI bootstrap ready",
    "Launch critical path finished",
    "Debug tooling initialized",
    "Launch service graph ready",
};

// One run of the executable under xvfb-run; stopped (and its display with it)
// when destroyed.
class LaunchedApp {
public:
    // Creates home, tmp and runtime under the root. The runtime folder is limited to its owner
    // because the XDG base directory rules require mode 0700 for XDG_RUNTIME_DIR.
    explicit LaunchedApp(const test::TemporaryDirectory& root) : root_(root) {
        for (const char* folder : {"home", "tmp", "runtime"}) QDir().mkpath(root.filePath(folder));
        ::chmod(QFile::encodeName(root.filePath("runtime")).constData(), 0700);
    }
    ~LaunchedApp() { stop(); }

    QString tmp() const { return root_.filePath("tmp"); }
    QString home() const { return root_.filePath("home"); }

    void start(const QHash<QString, QString>& extraEnvironment = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Removed so that the backend, analytics and display settings of the machine running the
        // tests do not reach the app. Without the Supabase values the app starts with sign-in
        // disabled, which the first test checks.
        for (const char* name : {"ALIGNETTA_SUPABASE_URL", "SUPABASE_URL", "ALIGNETTA_SUPABASE_ANON_KEY",
                                 "SUPABASE_ANON_KEY", "ALIGNETTA_POSTHOG_PROJECT_TOKEN", "POSTHOG_PROJECT_TOKEN",
                                 "QT_QPA_PLATFORM", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                                 "DISPLAY", "WAYLAND_DISPLAY", "ALIGNETTA_OPEN_SETTINGS_ON_LAUNCH", "ALIGNETTA_AUTOMATION"})
            environment.remove(name);
        // The prepared pose models of the real user, when there are any.
        if (!environment.contains("ALIGNETTA_MODELS_DIR"))
            environment.insert("ALIGNETTA_MODELS_DIR", QDir::homePath() + "/.cache/Alignetta/models");
        environment.insert("HOME", home());
        environment.insert("TMPDIR", tmp());
        environment.insert("XDG_RUNTIME_DIR", root_.filePath("runtime"));
        environment.insert("ALIGNETTA_CAMERA_SOURCE", QString(ALIGNETTA_IMAGEIO_IMAGES) + "/astronaut.png");
        // The extra values are inserted last, so they override anything set above.
        for (auto it = extraEnvironment.begin(); it != extraEnvironment.end(); ++it) environment.insert(it.key(), it.value());
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setWorkingDirectory(home());
        const QString pidFile = root_.filePath("app.pid");
        // The shell writes its own PID to app.pid and then execs the executable, so that PID
        // belongs to the app itself rather than to xvfb-run. $0 and $1 take the two arguments
        // after the script, and -a lets xvfb-run pick a free display number.
        process_.start("xvfb-run", {"-a", "-s", "-screen 0 1280x800x24", "sh", "-c",
                                    "echo $$ > \"$0\"; exec \"$1\"", pidFile, ALIGNETTA_EXECUTABLE});
        ASSERT_TRUE(process_.waitForStarted(10000));
    }

    // Waits for the log line; false when the process ends or 60 s pass first.
    bool waitForLog(const QString& text) {
        QElapsedTimer timer;
        timer.start();
        // Output builds up in output_ across calls, so a line that arrived during an earlier wait
        // still matches a later one. Each pass waits at most 100 ms for new data.
        while (timer.elapsed() < 60000) {
            process_.waitForReadyRead(100);
            output_ += QString::fromUtf8(process_.readAll());
            if (output_.contains(text)) return true;
            // Checked after reading, so the last output written before the process ended is still
            // searched.
            if (process_.state() == QProcess::NotRunning) return false;
        }
        return false;
    }

    void stop() {
        // Returns at once when the process has already ended, so the destructor's call does
        // nothing after an explicit stop.
        if (process_.state() == QProcess::NotRunning) return;
        QFile pidFile(root_.filePath("app.pid"));
        if (pidFile.open(QIODevice::ReadOnly)) {
            // A missing or unparsable PID reads as 0 and is skipped, because kill with PID 0 would
            // signal the whole process group, the test runner included.
            const pid_t pid = pidFile.readAll().trimmed().toInt();
            if (pid > 0) ::kill(pid, SIGTERM);
        }
        // SIGTERM lets the app end by itself. If xvfb-run has not returned within 10 s it is
        // killed, with 5 s more to reap it.
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

    const QString& output() const { return output_; }

private:
    // Held by reference, so the directory must outlive this object. In the tests it is a fixture
    // member, and the app is a local of the test body, so the app is destroyed first.
    const test::TemporaryDirectory& root_;
    QProcess process_;
    QString output_;
};

std::vector<LaunchMetric> readMetrics(const QString& tmp) {
    QFile file(tmp + "/alignetta-launch-metrics.json");
    // A missing file and a file that does not decode both give an empty list.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return LaunchMetricsFile::decode(file.readAll()).value_or(std::vector<LaunchMetric>{});
}

double duration(const std::vector<LaunchMetric>& metrics, const QString& name) {
    for (const LaunchMetric& metric : metrics)
        if (metric.name == name) return metric.durationSeconds;
    // Records a failure without ending the test and returns -1, so the comparisons that use the
    // value still run and report.
    ADD_FAILURE() << "no metric " << name.toStdString();
    return -1;
}

// The names of the list once it holds `name` (the log line of a record comes
// just before the record itself, and later records such as the launch
// compaction may follow it at once); empty after 10 s.
QStringList waitForMetricsWith(const QString& tmp, const QString& name, std::vector<LaunchMetric>* metrics = nullptr) {
    QElapsedTimer timer;
    timer.start();
    // Reads the file at least once even after the timeout, then polls every 20 ms for up to 10 s.
    do {
        const auto read = readMetrics(tmp);
        QStringList names;
        // The launch compaction finishes on its own thread, whenever it is done.
        for (const LaunchMetric& metric : read)
            if (metric.name != QStringLiteral("Launch deferred compaction finished")) names << metric.name;
        if (names.contains(name)) {
            if (metrics) *metrics = read;
            return names;
        }
        QThread::msleep(20);
    } while (timer.elapsed() < 10000);
    return {};
}

class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips rather than fails when the virtual display tool or the sample photo is missing.
        if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
        if (!QFile::exists(QString(ALIGNETTA_IMAGEIO_IMAGES) + "/astronaut.png"))
            GTEST_SKIP() << "the imageio sample photos are not installed";
    }
    test::TemporaryDirectory root;
};

TEST_F(LaunchTest, StartsWithoutBackendAndRecordsEveryPhaseInOrder) {
    LaunchedApp app(root);
    // A link planted where the metrics list goes, before the launch.
    const QString victim = root.filePath("victim.txt");
    {
        QFile file(victim);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("untouched");
    }
    // On Unix QFile::link makes a symbolic link. If the app wrote the metrics through it, the
    // victim's text would change.
    ASSERT_TRUE(QFile::link(victim, app.tmp() + "/alignetta-launch-metrics.json"));

    app.start();
    ASSERT_TRUE(app.waitForLog("Launch service graph ready in")) << app.output().toStdString();
    std::vector<LaunchMetric> metrics;
    const QStringList names = waitForMetricsWith(app.tmp(), "Launch service graph ready", &metrics);
    app.stop();

    // Checked first, so a list that is too short fails with every recorded name in the message
    // before its leading part is compared.
    ASSERT_GE(names.size(), kStartupPhases.size()) << names.join(", ").toStdString();
    EXPECT_EQ(names.mid(0, kStartupPhases.size()), kStartupPhases) << names.join(", ").toStdString();
    // Without backend values, neither the network monitor nor the sign-in store records a start.
    EXPECT_FALSE(names.contains("Network monitor started"));
    EXPECT_FALSE(names.contains("AuthStore.start completed"));

    // The calibration phase is measured from the start of the analysis phase.
    EXPECT_GE(duration(metrics, "CalibrationService initialized"), duration(metrics, "PostureAnalysisService initialized"));
    EXPECT_GE(duration(metrics, "Launch critical path finished"), duration(metrics, "Launch UI bootstrap ready"));
    // A phase that contains another must take at least as long as the phase it contains.
    EXPECT_GE(duration(metrics, "Launch service graph ready"), duration(metrics, "StorageService initialized"));

    EXPECT_TRUE(app.output().contains(
        "Auth config missing. Email-code sign in is disabled until Alignetta Supabase values are set."));
    EXPECT_TRUE(app.output().contains("Launch critical path finished in "));

    QFile target(victim);
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), QByteArray("untouched"));
    // The metrics file must be a regular file rather than the planted link. Masked with the group
    // and other read bits, its permissions must come out empty.
    const QFileInfo metricsFile(app.tmp() + "/alignetta-launch-metrics.json");
    EXPECT_FALSE(metricsFile.isSymLink());
    EXPECT_EQ(metricsFile.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}

TEST_F(LaunchTest, WithABackendStartsTheNetworkMonitorAndTheSignInStoreAfterTheGraph) {
    LaunchedApp app(root);
    // Nothing listens there: the sign-in store starts without a session.
    app.start({{"ALIGNETTA_SUPABASE_URL", "https://127.0.0.1:9"}, {"ALIGNETTA_SUPABASE_ANON_KEY", "public-key"}});
    ASSERT_TRUE(app.waitForLog("AuthStore.start completed in")) << app.output().toStdString();
    // Waits for the sign-in store's record, the latest one this test needs.
    const QStringList names = waitForMetricsWith(app.tmp(), "AuthStore.start completed");
    app.stop();

    EXPECT_EQ(names.mid(0, kStartupPhases.size()), kStartupPhases) << names.join(", ").toStdString();
    // waitForMetricsWith filters out the compaction record, so the network monitor must come right
    // after the 19 startup phases, at index 19.
    EXPECT_EQ(names.indexOf("Network monitor started"), kStartupPhases.size()) << names.join(", ").toStdString();
    EXPECT_FALSE(app.output().contains("Auth config missing"));
}

}  // namespace
