// Starts the real application on a private X display, with and without a
// tray host, and drives it with xdotool as a user would.

#include "support/TestMain.h"
#include "VirtualDesktop.h"
#include "app/MenuBarController.h"
#include "platform/Paths.h"
#include "storage/StorageService.h"
#include "views/menu/MenuBarMenuView.h"
#include "views/menu/MenuControls.h"
#include "../views/menu/FakePopoverEnvironment.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace alignetta;
using alignetta::test::VirtualDesktop;

namespace {

constexpr QSize popoverSize(280, 360);

// Waits, polling, without running this process's event loop.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QThread::msleep(100);
    }
    return true;
}

// A home of its own for one run of the application.
struct AppHome {
    QTemporaryDir root;
    QString path(const char* sub) const { return root.filePath(QString::fromLatin1(sub)); }

    AppHome() {
        for (const char* sub : {"home", "config", "data", "cache", "tmp", "runtime"}) QDir().mkpath(path(sub));
        QFile::setPermissions(path("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    QString databasePath() const { return path("data") + "/Alignetta/posture.db"; }

    // An active calibration, so that Start begins a session.
    void storeCalibration() const {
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

    QProcessEnvironment environment(const VirtualDesktop& desktop) const {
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
        const QString image = QStringLiteral(ALIGNETTA_IMAGEIO_IMAGES) + "/astronaut.png";
        env.insert("ALIGNETTA_CAMERA_SOURCE", image);
        return env;
    }
};

// The application, stopped (killed if need be) when the test ends.
struct RunningApp {
    QProcess process;
    explicit RunningApp(const QProcessEnvironment& env) {
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(QStringLiteral(ALIGNETTA_EXECUTABLE), {});
    }
    ~RunningApp() {
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(3000);
        }
    }
};

// The first row of a query over the application's store, as integers
// (empty while the store cannot be read).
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

// Session rows: how many, and how many are still open.
std::pair<int, int> sessionRows(const QString& databasePath) {
    const auto row = queryRow(databasePath, "SELECT COUNT(*), COUNT(*) - COUNT(endedAt) FROM sessions");
    return row.size() == 2 ? std::pair(row[0], row[1]) : std::pair(-1, -1);
}

int sampleCount(const QString& databasePath) {
    const auto row = queryRow(databasePath, "SELECT COUNT(*) FROM posture_samples");
    return row.empty() ? -1 : row[0];
}

// Where the Start/Stop button sits inside the popover, from the same page
// laid out here (the fonts are the same on both displays).
QPoint startButtonOffset(SessionState::Kind state) {
    alignetta::test::FakePopoverEnvironment environment;
    environment.state = state;
    if (state == SessionState::Kind::active) environment.sample = PostureSample{};
    menu::MenuBarMenuView view(environment);
    view.adjustSize();
    view.grab();  // lays the page out
    auto* button = view.findChild<kit::PlateButton*>(QStringLiteral("startStop"));
    return button->mapTo(&view, button->rect().center());
}

// Clicks the icon until the popover shows: a click that lands while the tray
// is still embedding the icon goes nowhere.
std::vector<QRect> openPopover(const VirtualDesktop& desktop, QPoint icon) {
    std::vector<QRect> popovers;
    for (int attempt = 0; attempt < 4 && popovers.empty(); ++attempt) {
        desktop.click(icon);
        waitFor([&] { return !(popovers = desktop.mappedWindows(popoverSize)).empty(); }, 6000);
    }
    return popovers;
}

QPoint navigationOffset(const char* title) {
    alignetta::test::FakePopoverEnvironment environment;
    menu::MenuBarMenuView view(environment);
    view.adjustSize();
    view.grab();
    auto* button = view.findChild<QAbstractButton*>(QString::fromLatin1(title));
    return button->mapTo(&view, QPoint(20, button->height() / 2));
}

}  // namespace

TEST(TrayEndToEnd, IconPopoverSessionAndDetailWindow) {
    if (!VirtualDesktop::available(true)) GTEST_SKIP() << "Xvfb, trayer, xdotool or xwininfo missing";
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.started());
    ASSERT_TRUE(desktop.startTray());
    AppHome home;
    home.storeCalibration();
    RunningApp app(home.environment(desktop));
    ASSERT_TRUE(app.process.waitForStarted(5000));

    // The icon docks in the tray, which grows to hold it.
    std::optional<QRect> tray;
    ASSERT_TRUE(waitFor([&] {
        tray = desktop.trayGeometry();
        return tray && tray->width() >= 16;
    }));
    const QPoint icon = tray->center();

    // A click opens the popover below the icon; a second click closes it.
    std::vector<QRect> popovers = openPopover(desktop, icon);
    ASSERT_FALSE(popovers.empty());
    const QRect popover = popovers.front();
    EXPECT_GE(popover.top(), tray->bottom());
    EXPECT_LE(popover.top(), tray->bottom() + 12);
    desktop.click(icon);
    EXPECT_TRUE(waitFor([&] { return desktop.mappedWindows(popoverSize).empty(); }));
    // A click right after the popup closed counts as the closing click.
    QThread::msleep(2 * MenuBarController::reopenGuardMs);

    // Start and Stop reach the session service: a session row is opened, then closed.
    popovers = openPopover(desktop, icon);
    ASSERT_FALSE(popovers.empty());
    desktop.click(popovers.front().topLeft() + startButtonOffset(SessionState::Kind::idle));
    ASSERT_TRUE(waitFor([&] { return sessionRows(home.databasePath()) == std::pair(1, 1); }))
        << "rows " << sessionRows(home.databasePath()).first;
    // The running page shows the strain rows once the first sample is in,
    // so its button sits lower: wait for stored samples before pressing Stop.
    ASSERT_TRUE(waitFor([&] { return sampleCount(home.databasePath()) > 0; }, 30000));
    const QPoint stop = popovers.front().topLeft() + startButtonOffset(SessionState::Kind::active);
    for (int attempt = 0; attempt < 3 && sessionRows(home.databasePath()) == std::pair(1, 1); ++attempt) {
        desktop.click(stop);
        waitFor([&] { return sessionRows(home.databasePath()) != std::pair(1, 1); }, 5000);
    }
    ASSERT_EQ(sessionRows(home.databasePath()), std::pair(1, 0));

    // Live View opens the detail window at its minimum size.
    desktop.click(popovers.front().topLeft() + navigationOffset("Live View"));
    EXPECT_TRUE(waitFor([&] { return !desktop.mappedWindows(QSize(760, 680)).empty(); }));
}

TEST(TrayEndToEnd, WithoutATrayThePopoverOpensAsAWindow) {
    if (!VirtualDesktop::available(false)) GTEST_SKIP() << "Xvfb, xdotool or xwininfo missing";
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.started());
    AppHome home;
    RunningApp app(home.environment(desktop));
    ASSERT_TRUE(app.process.waitForStarted(5000));
    // After the wait for a tray host the popover comes up as a window.
    EXPECT_TRUE(waitFor([&] { return !desktop.mappedWindows(popoverSize).empty(); }, 20000));
    const QString names = desktop.run("xdotool", {"search", "--onlyvisible", "--name", "^Alignetta$"});
    EXPECT_FALSE(names.trimmed().isEmpty());
}
