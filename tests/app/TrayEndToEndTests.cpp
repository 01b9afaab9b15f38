// Starts the real application on a private X display, with and without a
// tray host, and drives it with xdotool as a user would.

#include "support/TestMain.h"
#include "PopoverClicks.h"
#include "RunningApplication.h"
#include "VirtualDesktop.h"
#include "app/MenuBarController.h"
#include "platform/Paths.h"
#include "storage/StorageService.h"
#include "views/calibration/CalibrationFlowView.h"
#include "views/live/LiveAnalysisTabView.h"
#include "views/live/LiveFakes.h"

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
using alignetta::test::waitForTrayIcon;
using alignetta::test::launchTimeoutMs;
using alignetta::test::popoverSize;
using alignetta::test::startButtonOffset;
using alignetta::test::navigationOffset;
using alignetta::test::waitFor;

namespace {

// Where a button of the Live View page's calibration sheet sits, from a
// sheet of the same size laid out here on the same screen of the flow
// (the introduction, or with `ready` the success screen).
QPoint sheetButtonOffset(QSize sheetSize, const char* title, bool ready) {
    alignetta::testing::FakeLiveEnvironment environment;
    environment.flow.pending = true;  // the introduction of a first calibration
    if (ready) environment.flow.calibration.becomeReady();
    LiveCalibrationSheet sheet(environment, [] {}, nullptr);
    sheet.resize(sheetSize);
    sheet.grab();
    QAbstractButton* button = alignetta::testing::buttonTitled(&sheet, QString::fromLatin1(title));
    if (!button) {
        sheet.show();
        QCoreApplication::processEvents();
        button = alignetta::testing::buttonTitled(&sheet, QString::fromLatin1(title));
    }
    return button ? button->mapTo(&sheet, button->rect().center()) : QPoint(-1, -1);
}

// The flow's prominent buttons ("Start Calibration", "Done") are plates in
// the accent blue: whether the sheet shows one at `offset`.
bool showsBlueButtonAt(const VirtualDesktop& desktop, const VirtualDesktop::Window& sheet, QPoint offset) {
    const QImage picture = desktop.grab(sheet.id);
    if (picture.isNull() || !picture.rect().contains(offset)) return false;
    const QColor colour = picture.pixelColor(offset);
    return colour.blue() > 180 && colour.red() < 90 && colour.green() > 80 && colour.green() < 170;
}

constexpr const char* sheetTitle = "Calibrate Posture";

// Keeps the sheet as it is now when ALIGNETTA_RENDER_DIR is set; for a failure.
QString keepSheet(const VirtualDesktop& desktop, const VirtualDesktop::Window& sheet, const QString& name) {
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) desktop.grab(sheet.id).save(QDir(dir).filePath(name + QStringLiteral(".png")));
    return QStringLiteral("sheet %1 x %2").arg(sheet.geometry.width()).arg(sheet.geometry.height());
}

}  // namespace

// The first Start of a user without a calibration, through the real
// executable: the popover's Start asks for a calibration, the Live View
// opens with its calibration sheet, the capture runs on the photo, and
// "Done" saves the calibration and starts the session.
TEST(TrayEndToEnd, FirstStartCalibratesInTheLiveViewSheetThenTheSessionStarts) {
    if (!VirtualDesktop::available(true) || !VirtualDesktop::canGrab())
        GTEST_SKIP() << "Xvfb, trayer, xdotool, xwininfo or import missing";
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.started());
    ASSERT_TRUE(desktop.startTray());
    AppHome home;
    RunningApp app(home.environment(desktop));
    ASSERT_TRUE(app.process.waitForStarted(5000));
    const std::optional<QRect> tray = waitForTrayIcon(desktop);
    ASSERT_TRUE(tray);

    // Start in the popover; repeated while the sheet does not come up (a
    // click before the page is ready goes nowhere).
    std::optional<VirtualDesktop::Window> sheet;
    for (int attempt = 0; attempt < 3 && !sheet; ++attempt) {
        std::vector<QRect> popovers = openPopover(desktop, tray->center());
        if (popovers.empty()) continue;
        desktop.click(popovers.front().topLeft() + startButtonOffset(SessionState::Kind::uncalibrated));
        waitFor([&] { return (sheet = desktop.windowNamed(sheetTitle)).has_value(); }, 10000);
    }
    ASSERT_TRUE(sheet) << "no calibration sheet";
    EXPECT_FALSE(desktop.mappedWindows(QSize(760, 680)).empty()) << "the Live View's window is open under it";
    EXPECT_GE(sheet->geometry.width(), 480);
    EXPECT_GE(sheet->geometry.height(), 420);
    EXPECT_EQ(sessionRows(home.databasePath()), std::pair(0, 0));

    // "Start Calibration", pressed again while the introduction still shows it.
    const QPoint start = sheetButtonOffset(sheet->geometry.size(), "Start Calibration", false);
    ASSERT_TRUE(waitFor([&] { return showsBlueButtonAt(desktop, *sheet, start); }, 10000))
        << keepSheet(desktop, *sheet, "sheet_introduction").toStdString() << ", button at " << start.x() << ","
        << start.y();
    for (int attempt = 0; attempt < 4 && showsBlueButtonAt(desktop, *sheet, start); ++attempt) {
        desktop.click(sheet->geometry.topLeft() + start);
        waitFor([&] { return !showsBlueButtonAt(desktop, *sheet, start); }, 4000);
    }

    // The capture screen grows the sheet; once the capture succeeds, "Done".
    QPoint done;
    const bool succeeded = waitFor([&] {
        std::optional<VirtualDesktop::Window> now = desktop.windowNamed(sheetTitle);
        if (!now) return false;
        sheet = now;
        done = sheetButtonOffset(sheet->geometry.size(), "Done", true);
        return showsBlueButtonAt(desktop, *sheet, done);
    }, 60000);
    ASSERT_TRUE(succeeded) << "the capture did not succeed; "
                           << keepSheet(desktop, *sheet, "sheet_capture").toStdString();
    for (int attempt = 0; attempt < 4 && desktop.windowNamed(sheetTitle); ++attempt) {
        desktop.click(sheet->geometry.topLeft() + done);
        waitFor([&] { return !desktop.windowNamed(sheetTitle); }, 5000);
    }
    EXPECT_FALSE(desktop.windowNamed(sheetTitle)) << "Done closed the sheet";

    // The store holds the active calibration and the session that started with it.
    ASSERT_TRUE(waitFor([&] {
        const auto row = test::queryRow(home.databasePath(),
                                        "SELECT COUNT(*) FROM calibration_baselines WHERE isActive = 1");
        return !row.empty() && row[0] == 1;
    }));
    ASSERT_TRUE(waitFor([&] { return sessionRows(home.databasePath()) == std::pair(1, 1); }))
        << "rows " << sessionRows(home.databasePath()).first;
    const auto linked = test::queryRow(home.databasePath(),
                                       "SELECT COUNT(*) FROM sessions s JOIN calibration_baselines c "
                                       "ON s.calibrationId = c.id WHERE c.isActive = 1");
    EXPECT_EQ(linked, std::vector<int>{1}) << "the session runs with the new calibration";
    EXPECT_TRUE(waitFor([&] { return sampleCount(home.databasePath()) > 0; }, 30000));
}

TEST(TrayEndToEnd, IconPopoverSessionAndDetailWindow) {
    if (!VirtualDesktop::available(true)) GTEST_SKIP() << "Xvfb, trayer, xdotool or xwininfo missing";
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.started());
    ASSERT_TRUE(desktop.startTray());
    AppHome home;
    home.storeCalibration();
    RunningApp app(home.environment(desktop));
    ASSERT_TRUE(app.process.waitForStarted(5000));

    const std::optional<QRect> tray = waitForTrayIcon(desktop);
    ASSERT_TRUE(tray);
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
    EXPECT_TRUE(waitFor([&] { return !desktop.mappedWindows(popoverSize).empty(); }, launchTimeoutMs));
    const QString names = desktop.run("xdotool", {"search", "--onlyvisible", "--name", "^Alignetta$"});
    EXPECT_FALSE(names.trimmed().isEmpty());
}
