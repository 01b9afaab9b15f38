/*
 * Helpers for tests that launch the real application. They give it a private home with XDG folders
 * and a matching environment, a stored calibration and a generated camera video. They also poll
 * the calibration smoke status file, wrap the process so it is stopped on destruction, and read
 * the SQLite store. waitFor sleeps the thread and never runs an event loop, so the conditions read
 * files or the database rather than wait on signals.
 */
#include "RunningApplication.h"

#include "platform/Paths.h"
#include "storage/StorageService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <sqlite3.h>

namespace alignetta::test {

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The condition is checked before the clock, so one that already holds returns true at once
    // even with a zero timeout; the last check can come up to 100 ms past the timeout.
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QThread::msleep(100);
    }
    return true;
}

AppHome::AppHome() {
    for (const char* sub : {"home", "config", "data", "cache", "tmp", "runtime"}) QDir().mkpath(path(sub));
    // Owner-only access on the runtime folder, as the XDG base directory rules require for
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void AppHome::storeCalibration() const {
    // The store's file lives in data/Alignetta, as databasePath() says, so the folder must exist
    // before the store opens it.
    QDir().mkpath(path("data") + "/Alignetta");
    StorageService store(databasePath());
    CalibrationBaseline baseline;
    baseline.id = QUuid::createUuid();
    baseline.createdAt = QDateTime::currentDateTimeUtc();
    baseline.setupName = QStringLiteral("Default");
    baseline.isActive = true;
    baseline.shoulderWidthNormalized = 0.3;
    baseline.earSeparationNormalized = 0.1;
    baseline.noseToEarRatio = 1.0;
    store.saveCalibrationBaseline(baseline);
}

QProcessEnvironment AppHome::environment(const VirtualDesktop& desktop, const QString& cameraImage) const {
    QProcessEnvironment env = desktop.environment();
    env.insert("HOME", path("home"));
    env.insert("XDG_CONFIG_HOME", path("config"));
    env.insert("XDG_DATA_HOME", path("data"));
    env.insert("XDG_CACHE_HOME", path("cache"));
    // The pose models this machine has prepared, read before the cache moves.
    env.insert("ALIGNETTA_MODELS_DIR", paths::modelsDirectory());
    env.insert("XDG_RUNTIME_DIR", path("runtime"));
    env.insert("TMPDIR", path("tmp"));
    // An address that cannot connect keeps the application off the host's session bus.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("ALIGNETTA_SUPABASE_URL", "");
    env.insert("SUPABASE_URL", "");
    // An empty cameraImage falls back to the astronaut photo in the image folder the build
    // defines.
    env.insert("ALIGNETTA_CAMERA_SOURCE",
               cameraImage.isEmpty() ? QStringLiteral(ALIGNETTA_IMAGEIO_IMAGES) + "/astronaut.png" : cameraImage);
    return env;
}

QString AppHome::writeCameraVideo() const {
    const cv::Mat photo = cv::imread(ALIGNETTA_IMAGEIO_IMAGES "/astronaut.png");
    if (photo.empty()) return {};
    // Letterboxed, as a webcam's 4:3 picture of a person sitting centred.
    cv::Mat frame(480, 640, CV_8UC3, cv::Scalar(0, 0, 0));
    // The square photo fills columns 80 to 559 of the 640-wide frame at full height, leaving
    // 80-pixel black bars on each side.
    cv::resize(photo, frame(cv::Rect(80, 0, 480, 480)), cv::Size(480, 480));
    const QString video = path("home") + "/camera.avi";
    cv::VideoWriter writer(video.toStdString(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30, frame.size());
    // An empty path means no video was made: either the photo is missing or the MJPG writer could
    // not open.
    if (!writer.isOpened()) return {};
    // 30 frames at 30 fps make one second of video.
    for (int i = 0; i < 30; ++i) writer.write(frame);
    return video;
}

StatusTrail::StatusTrail(const AppHome& home) : path(home.path("tmp") + "/alignetta-calibration-smoke.json") {}

bool StatusTrail::followToTheEnd(int timeoutMs) {
    return followUntil([](const QString& phase) { return phase.startsWith("ok/") || phase.startsWith("failed/"); },
                       timeoutMs);
}

bool StatusTrail::followUntil(const std::function<bool(const QString&)>& reached, int timeoutMs) {
    return waitFor([&] {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return false;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        // A missing, half-written or non-object file reads as empty and is polled again.
        if (object.isEmpty()) return false;
        // A non-string value records a test failure, but polling goes on.
        for (const QJsonValue& value : object)
            if (!value.isString()) ADD_FAILURE() << "not a string: " << QJsonDocument(object).toJson().constData();
        const QString phase = object.value("status").toString() + "/" + object.value("phase").toString();
        // Only changes are appended: reading "running/x" twice in a row leaves one entry.
        if (phases.isEmpty() || phases.last() != phase) phases << phase;
        last = object;
        return reached(phase);
    }, timeoutMs);
}

RunningApp::RunningApp(const QProcessEnvironment& env, const QStringList& arguments, const QString& logFile)
    : logFile_(logFile) {
    process.setProcessEnvironment(env);
    if (logFile.isEmpty()) {
        // Without a log file, stderr reaches the test's stderr and stdout stays in the process
        // buffer.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    } else {
        // A file, not a pipe: nobody reads a pipe while the test polls, and a full one would stall the app.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setStandardOutputFile(logFile);
    }
    process.start(QStringLiteral(ALIGNETTA_EXECUTABLE), arguments);
}

RunningApp::~RunningApp() {
    process.terminate();
    // terminate() asks the application to quit. If it has not finished after 5 s, kill() follows,
    // with up to 3 s more to wait.
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

QString RunningApp::output() const {
    QFile file(logFile_);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

std::vector<int> queryRow(const QString& databasePath, const char* sql) {
    sqlite3* db = nullptr;
    std::vector<int> row;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt* statement = nullptr;
        // Only the first row is read; a failed prepare or a query with no rows leaves the vector
        // empty.
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                row.push_back(sqlite3_column_int(statement, column));
        }
        sqlite3_finalize(statement);
    }
    // Closed even after a failed open, since sqlite3_open_v2 can still hand back a handle; closing
    // a null handle does nothing.
    sqlite3_close(db);
    return row;
}

std::pair<int, int> sessionRows(const QString& databasePath) {
    // COUNT(endedAt) skips NULLs, so 5 sessions with 2 NULL endedAt give (5, 2).
    const auto row = queryRow(databasePath, "SELECT COUNT(*), COUNT(*) - COUNT(endedAt) FROM sessions");
    // (-1, -1) means the store could not be read.
    return row.size() == 2 ? std::pair(row[0], row[1]) : std::pair(-1, -1);
}

int sampleCount(const QString& databasePath) {
    const auto row = queryRow(databasePath, "SELECT COUNT(*) FROM posture_samples");
    return row.empty() ? -1 : row[0];
}

QString integrityCheck(const QString& databasePath) {
    sqlite3* db = nullptr;
    QString result;
    if (sqlite3_open_v2(databasePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK) {
            // integrity_check can return several rows; they are joined with newlines.
            while (sqlite3_step(statement) == SQLITE_ROW) {
                if (!result.isEmpty()) result += QLatin1Char('\n');
                result += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
            }
        }
        sqlite3_finalize(statement);
    } else {
        // On a failed open, the SQLite error message becomes the result.
        result = QString::fromUtf8(sqlite3_errmsg(db));
    }
    sqlite3_close(db);
    return result;
}

}  // namespace alignetta::test
