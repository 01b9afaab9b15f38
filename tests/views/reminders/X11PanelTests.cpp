// Runs under a virtual X display with a real window manager (openbox, which
// focuses every new window that takes focus; tests/views/CMakeLists.txt):
// real windows, real focus and real pointer clicks through xdotool. Skipped
// on other platforms.
#include "views/kit/OverlayWindow.h"
#include "views/reminders/ReminderOverlayPanels.h"

#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>
#include <QWindow>

namespace alignetta {
namespace {


// Moves the real pointer and clicks with xdotool.
bool clickAt(QPoint global) {
    // One xdotool run moves the real pointer to the global point and clicks button 1. It gives up
    // after 5 seconds, and success needs a normal exit with code 0.
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(global.x()),
                                             QString::number(global.y()), QStringLiteral("click"), QStringLiteral("1")});
    if (!xdotool.waitForFinished(5000)) {
        xdotool.kill();
        return false;
    }
    return xdotool.exitStatus() == QProcess::NormalExit && xdotool.exitCode() == 0;
}

// Returns standard output only. A timeout or a failed start gives an empty string; after a timeout
// the process is killed and waited on. Callers then see no match in their contains checks.
QString run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

// The window manager's view of a window: its _NET_WM_STATE and desktop.
QString windowProperties(const QWidget& window) {
    // winId() makes a native X window, whose id is handed to xprop along with the two atom names
    // to print.
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                         QStringLiteral("_NET_WM_STATE"), QStringLiteral("_NET_WM_DESKTOP")});
}

class X11PanelTests : public ::testing::Test {
protected:
    // The test skips unless Qt runs on xcb, xdotool is on the PATH and the root window has
    // _NET_SUPPORTING_WM_CHECK. An EWMH window manager sets that property, and xprop then prints a
    // window id for it.
    void SetUp() override {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X display";
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) GTEST_SKIP() << "needs xdotool";
        const QString check = run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
        if (!check.contains(QLatin1String("window id"))) GTEST_SKIP() << "needs a window manager";
        // The window is shown at a fixed place and must be exposed before the real click. Only a
        // focused window lets the tests tell whether a panel took the focus away.
        focused_.setWindowTitle(QStringLiteral("Focused test window"));
        focused_.setGeometry(100, 400, 320, 200);
        focused_.show();
        ASSERT_TRUE(test::processEventsUntil([this] { return focused_.windowHandle() && focused_.windowHandle()->isExposed(); }));
        // The user clicks into the window they work in.
        ASSERT_TRUE(clickAt(focused_.geometry().center()));
        ASSERT_TRUE(test::processEventsUntil([this] { return focused_.isActiveWindow(); })) << "the test window gets the focus";
    }

    // The window holding focus. gtest builds a new fixture for each test, so each test starts with
    // its own focused window.
    QWidget focused_;
};

// The control proves this window manager focuses new windows. The ordinary window is destroyed at
// the end of its block, and a click then hands the focus back.
TEST_F(X11PanelTests, ReminderPanelAppearsWithoutTakingFocusAndAClickDismissesIt) {
    // Control: an ordinary window shown now would take the focus.
    {
        QWidget ordinary;
        ordinary.setGeometry(600, 500, 200, 100);
        ordinary.show();
        EXPECT_TRUE(test::processEventsUntil([&] { return ordinary.isActiveWindow(); })) << "the window manager focuses new windows";
    }
    ASSERT_TRUE(clickAt(focused_.geometry().center()));
    ASSERT_TRUE(test::processEventsUntil([this] { return focused_.isActiveWindow(); }));

    int dismissed = 0;
    OverlayPanelFactory factory;
    auto state = std::make_shared<ReminderToastState>(64, 13);
    auto panel = factory.makeReminderPanel(
        {ReminderPresentationStyle::popup, state, ReminderColorPalette::sky, "", "", [&] { ++dismissed; }});
    // The popup style must yield a ReminderOverlayWindow, which gives access to its native window
    // and card frame.
    auto* popup = dynamic_cast<ReminderOverlayWindow*>(panel.get());
    ASSERT_TRUE(popup);
    panel->show();
    ASSERT_TRUE(test::processEventsUntil([&] { return popup->window()->windowHandle() && popup->window()->windowHandle()->isExposed(); }));

    // Waiting 200 ms gives the window manager time to act on the new window before focus is
    // checked.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(focused_.isActiveWindow()) << "the panel did not take the focus";
    EXPECT_EQ(QGuiApplication::focusWindow(), focused_.windowHandle());
    EXPECT_FALSE(popup->window()->isActiveWindow());

    const QRectF card = popup->cardFrame();
    // The card's top sits 60 below the top of the primary screen.
    EXPECT_EQ(card.top(), QGuiApplication::primaryScreen()->geometry().top() + 60);
    const QString properties = windowProperties(*popup->window());
    // Openbox keeps "on every workspace" in the desktop number, not as a state.
    for (const char* state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_SKIP_TASKBAR"}) {
        EXPECT_TRUE(properties.contains(QLatin1String(state))) << state << " in " << properties.toStdString();
    }
    // 4294967295 is 0xFFFFFFFF, the value EWMH defines for a window shown on all desktops.
    EXPECT_TRUE(properties.contains(QLatin1String("_NET_WM_DESKTOP(CARDINAL) = 4294967295")))
        << "on every workspace: " << properties.toStdString();

    // A screenshot of the whole screen is saved only when the render folder is set.
    if (!qEnvironmentVariableIsEmpty("ALIGNETTA_RENDER_DIR")) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
        QGuiApplication::primaryScreen()->grabWindow(0).save(qEnvironmentVariable("ALIGNETTA_RENDER_DIR") +
                                                             QStringLiteral("/x11-screen-with-panel.png"));
    }

    // A click in the shadow margin falls through the panel: not a dismissal.
    ASSERT_TRUE(clickAt(QPoint(static_cast<int>(card.center().x()), static_cast<int>(card.bottom()) + 30)));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    EXPECT_EQ(dismissed, 0);

    // A real click on the card centre must reach the callback. dismiss() then tears the panel
    // down.
    ASSERT_TRUE(clickAt(card.center().toPoint()));
    EXPECT_TRUE(test::processEventsUntil([&] { return dismissed == 1; })) << "a click on the card dismisses the reminder";
    panel->dismiss();
}

TEST_F(X11PanelTests, WithoutACompositorThePanelIsCutToItsCard) {
    // The test only runs without a compositing manager, when the window needs a mask.
    if (kit::OverlayWindow::hasCompositingManager()) GTEST_SKIP() << "a compositing manager runs";
    OverlayPanelFactory factory;
    auto panel = factory.makeMiniRecalibrationPanel(
        {ReminderPresentationStyle::popup, ReminderColorPalette::sky, "", "", 3.0});
    auto* popup = dynamic_cast<MiniRecalibrationOverlayWindow*>(panel.get());
    panel->show();
    ASSERT_TRUE(test::processEventsUntil([&] { return popup->window()->windowHandle()->isExposed(); }));
    // The mask is in window-local coordinates, so the card frame is moved by minus the window's
    // position before testing points.
    const QRegion mask = popup->window()->mask();
    ASSERT_FALSE(mask.isEmpty());
    const QRectF card = popup->cardFrame().translated(-popup->window()->pos());
    EXPECT_TRUE(mask.contains(card.center().toPoint()));
    // (2,2) lies in the window's outer margin and must be outside the mask. The card's own
    // top-left corner must be outside it too, because of the rounding.
    EXPECT_FALSE(mask.contains(QPoint(2, 2))) << "the translucent margin would paint black";
    EXPECT_FALSE(mask.contains(card.topLeft().toPoint())) << "the rounded corner is cut";
    panel->dismiss();
}

}  // namespace
}  // namespace alignetta
