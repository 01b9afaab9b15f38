/*
 * Checks the app's window classes and the shared window coordinator through their public calls. It
 * covers a detail window's starting and enforced minimum size, the calibration window's title,
 * size and title-bar buttons, and a close action that hides the window instead of deleting it. For
 * the coordinator it covers registration, the reopen lookup and the dock setting. The coordinator
 * tests share one process-wide instance, so whatever one test leaves in it is seen by the next.
 */
#include "app/AppWindowCoordinator.h"
#include "app/AppWindows.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace alignetta;

TEST(AppWindows, DetailWindowOpensAtItsMinimumSize) {
    DetailWindow window(makePlaceholderPage(QStringLiteral("detail")));
    EXPECT_EQ(window.minimumSize(), QSize(760, 680));
    EXPECT_EQ(window.size(), QSize(760, 680));
    EXPECT_FALSE(window.testAttribute(Qt::WA_DeleteOnClose));
}

// If either dimension is below the minimum, the whole size goes back to it: 700x900 returns as
// 760x680, not 760x900. A size already at least 760x680 is left alone. The lowered minimum of
// 100x100 is also put back.
TEST(AppWindows, DetailWindowGrowsBackOnlyWhenTooSmall) {
    DetailWindow window(makePlaceholderPage(QStringLiteral("detail")));
    window.setMinimumSize(100, 100);
    window.resize(700, 900);
    window.enforceMinimumSize();
    EXPECT_EQ(window.size(), QSize(760, 680));  // both dimensions
    EXPECT_EQ(window.minimumSize(), QSize(760, 680));

    window.resize(900, 800);
    window.enforceMinimumSize();
    EXPECT_EQ(window.size(), QSize(900, 800));
}

TEST(AppWindows, CalibrationWindowIsTitledAndOnlyClosable) {
    CalibrationWindow window(makePlaceholderPage(QStringLiteral("calibration")));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Calibrate Posture"));
    EXPECT_EQ(window.size(), QSize(480, 400));
    EXPECT_TRUE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
}

// WA_DeleteOnClose is off, so close() runs the action once and only hides the window, and the same
// object can be shown again.
TEST(AppWindows, ClosingRunsTheCloseActionAndKeepsTheWindow) {
    DetailWindow window(makePlaceholderPage(QStringLiteral("detail")));
    int closes = 0;
    window.setOnClose([&] { ++closes; });
    window.show();
    EXPECT_TRUE(window.close());
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(window.isVisible());
    window.show();  // the same window comes back
    EXPECT_TRUE(window.isVisible());
}

TEST(AppWindowCoordinator, PresentRegistersShowsAndReopenFindsVisibleWindows) {
    auto& coordinator = AppWindowCoordinator::shared();
    // A null window is accepted and ignored, with nothing registered.
    coordinator.present(nullptr, std::nullopt);  // nothing to do

    auto window = std::make_unique<CalibrationWindow>(makePlaceholderPage(QStringLiteral("c")));
    coordinator.present(window.get(), std::nullopt);
    EXPECT_TRUE(window->isVisible());
    const auto managed = coordinator.managedWindows();
    EXPECT_NE(std::find(managed.begin(), managed.end(), window.get()), managed.end());

    window->hide();
    // reopenVisibleWindow reports true only while a managed window is visible, so the hidden
    // window counts for nothing.
    EXPECT_FALSE(coordinator.reopenVisibleWindow(std::nullopt));
    window->show();
    EXPECT_TRUE(coordinator.reopenVisibleWindow(std::nullopt));

    // A destroyed window leaves the set.
    QWidget* gone = window.get();
    // Destroying the window must drop it from managedWindows; gone is only compared afterwards,
    // never dereferenced.
    window.reset();
    const auto after = coordinator.managedWindows();
    EXPECT_EQ(std::find(after.begin(), after.end(), gone), after.end());
}

TEST(AppWindowCoordinator, DockChoiceIsRemembered) {
    auto& coordinator = AppWindowCoordinator::shared();
    // The shared coordinator keeps the dock choice, so showInDock reads back the last value passed
    // in.
    coordinator.updateDockVisibility(false);
    EXPECT_FALSE(coordinator.showInDock());
    coordinator.updateDockVisibility(true);
    EXPECT_TRUE(coordinator.showInDock());
}
