// Starts the real application on a private X display, with and without a
// tray host, and drives it with xdotool as a user would.

#include "support/TestMain.h"
#include "PopoverClicks.h"
#include "RunningApplication.h"
#include "VirtualDesktop.h"
#include "app/MenuBarController.h"
#include "platform/Paths.h"
#include "storage/StorageService.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <sqlite3.h>

#include <gtest/gtest.h>

using namespace alignetta;
using alignetta::test::AppHome;
using alignetta::test::RunningApp;
using alignetta::test::VirtualDesktop;
using alignetta::test::sampleCount;
using alignetta::test::sessionRows;
using alignetta::test::openPopover;
using alignetta::test::popoverSize;
using alignetta::test::startButtonOffset;
using alignetta::test::navigationOffset;
using alignetta::test::waitFor;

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
