#include "RunningApplication.h"

#include "platform/Paths.h"
#include "storage/StorageService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <sqlite3.h>

namespace alignetta::test {

bool waitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QThread::msleep(100);
    }
    return true;
}

AppHome::AppHome() {
    for (const char* sub : {"home", "config", "data", "cache", "tmp", "runtime"}) QDir().mkpath(path(sub));
    QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void AppHome::storeCalibration() const {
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
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("ALIGNETTA_SUPABASE_URL", "");
    env.insert("SUPABASE_URL", "");
    env.insert("ALIGNETTA_CAMERA_SOURCE",
               cameraImage.isEmpty() ? QStringLiteral(ALIGNETTA_IMAGEIO_IMAGES) + "/astronaut.png" : cameraImage);
    return env;
}

RunningApp::RunningApp(const QProcessEnvironment& env, const QStringList& arguments, const QString& logFile)
    : logFile_(logFile) {
    process.setProcessEnvironment(env);
    if (logFile.isEmpty()) {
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
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
            for (int column = 0; column < sqlite3_column_count(statement); ++column)
                row.push_back(sqlite3_column_int(statement, column));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return row;
}

std::pair<int, int> sessionRows(const QString& databasePath) {
    const auto row = queryRow(databasePath, "SELECT COUNT(*), COUNT(*) - COUNT(endedAt) FROM sessions");
    return row.size() == 2 ? std::pair(row[0], row[1]) : std::pair(-1, -1);
}

int sampleCount(const QString& databasePath) {
    const auto row = queryRow(databasePath, "SELECT COUNT(*) FROM posture_samples");
    return row.empty() ? -1 : row[0];
}

}  // namespace alignetta::test
