#pragma once

#include "VirtualDesktop.h"

#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <utility>
#include <vector>

namespace alignetta::test {

// Waits, polling, without running this process's event loop.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000);

// A home of its own for one run of the application: configuration, data,
// caches, runtime and temporary folders, the camera a still image.
struct AppHome {
    QTemporaryDir root;
    QString path(const char* sub) const { return root.filePath(QString::fromLatin1(sub)); }

    AppHome();

    QString databasePath() const { return path("data") + "/Alignetta/posture.db"; }
    // An active calibration, so that Start begins a session.
    void storeCalibration() const;
    // The environment of a run on the display; `cameraImage` defaults to the astronaut photo.
    QProcessEnvironment environment(const VirtualDesktop& desktop, const QString& cameraImage = QString()) const;
    // A webcam-like camera: a 640 x 480 MJPEG video of the astronaut photo at
    // 30 frames a second (one second, looped by the camera). Its path.
    QString writeCameraVideo() const;
};

// The calibration smoke run's status file as an outside script polls it:
// the statuses it went through, as "status/phase", each change once.
struct StatusTrail {
    QString path;
    QStringList phases;
    QJsonObject last;

    explicit StatusTrail(const AppHome& home);

    // Polls the file until it ends with ok or failed (or the time is up).
    bool followToTheEnd(int timeoutMs);
    // Polls the file until its phase passes the check (or the time is up).
    bool followUntil(const std::function<bool(const QString&)>& reached, int timeoutMs);
};

// The application, stopped (killed if need be) when the test ends.
struct RunningApp {
    QProcess process;
    // With a `logFile` the log lines go there (see output()); else to the test's stderr.
    explicit RunningApp(const QProcessEnvironment& env, const QStringList& arguments = {}, const QString& logFile = {});
    ~RunningApp();
    // What the application has logged so far into its log file.
    QString output() const;

private:
    QString logFile_;
};

// The first row of a query over the application's store, as integers
// (empty while the store cannot be read).
std::vector<int> queryRow(const QString& databasePath, const char* sql);
// Session rows: how many, and how many are still open.
std::pair<int, int> sessionRows(const QString& databasePath);
int sampleCount(const QString& databasePath);
// What PRAGMA integrity_check says of the store ("ok" for a sound file).
QString integrityCheck(const QString& databasePath);

}  // namespace alignetta::test
