#include "app/AppWindows.h"
#include "app/MenuBarController.h"
#include "app/PopoverWindow.h"
#include "app/SessionNoticePresenter.h"
#include "TemporaryFolderScope.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "storage/HistoryService.h"
#include "storage/SettingsService.h"
#include "storage/StorageService.h"
#include "support/FakeSessionService.h"
#include "support/TestMain.h"
#include "views/calibration/CalibrationFakes.h"
#include "views/menu/MenuBarMenuView.h"

#include <QSystemTrayIcon>

#include <gtest/gtest.h>

using namespace alignetta;
using test::FakeSessionService;
using test::processEventsUntil;

namespace {

class QuietShell final : public ApplicationShellHooks {
public:
    void updateDockVisibility(bool) override {}
    void applyDynamicAppIcon(const UserSettings&) override {}
};

class NoLoginItem final : public LoginItemService {
public:
    LoginItemStatus status() const override { return LoginItemStatus::notRegistered; }
    bool registerItem() override { return true; }
    bool unregisterItem() override { return true; }
};

// Runs the main loop for a few turns, so queued bindings and flag resets land.
void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The controller over a real application state, a fake session service and a
// store on a temporary file; the offscreen platform has no tray, so the
// fallback is told there is one (the popover still opens as a popup).
class MenuBarControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        session->state.send(SessionState::idle());
        state = std::make_unique<AppState>(session, settings, calibration, std::make_shared<HistoryService>(storage), nullptr,
                                           nullptr, nullptr, storage, nullptr, nullptr, nullptr, std::nullopt,
                                           std::nullopt,
                                           AppState::Dependencies{std::make_shared<NoLoginItem>(),
                                                                  std::make_shared<QuietShell>()});
        MenuBarController::Options options;
        options.trayAvailable = [] { return true; };
        controller = std::make_unique<MenuBarController>(*state, options);
        settle();
    }
    void TearDown() override {
        controller.reset();
        state.reset();
    }

    test::TemporaryFolderScope tmp;
    UserDefaults defaults{tmp.filePath("defaults.ini")};
    std::shared_ptr<StorageService> storage = std::make_shared<StorageService>(tmp.filePath("posture.db"), defaults);
    std::shared_ptr<SettingsService> settings = std::make_shared<SettingsService>(storage);
    std::shared_ptr<FakeSessionService> session = std::make_shared<FakeSessionService>();
    // The calibration window hosts the flow, which reads the calibration service.
    QStringList calibrationLog;
    std::shared_ptr<alignetta::testing::ScriptedCalibration> calibration =
        std::make_shared<alignetta::testing::ScriptedCalibration>(calibrationLog);
    std::unique_ptr<AppState> state;
    std::unique_ptr<MenuBarController> controller;
};

}  // namespace

TEST_F(MenuBarControllerTest, MenuPopoverRequestShowsItOnceAndResetsTheFlag) {
    QWidget* firstPage = controller->popover()->content();
    state->setShowingMenuPopover(true);
    ASSERT_TRUE(processEventsUntil([&] { return controller->popover()->isVisible(); }));
    EXPECT_NE(controller->popover()->content(), firstPage);  // a fresh page per opening
    EXPECT_EQ(controller->popover()->size(), QSize(280, 360));
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingMenuPopover(); }));

    // Already shown: nothing changes, and the flag is still handed back.
    QWidget* shownPage = controller->popover()->content();
    state->setShowingMenuPopover(true);
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingMenuPopover(); }));
    EXPECT_EQ(controller->popover()->content(), shownPage);
}

TEST_F(MenuBarControllerTest, SettingsRequestOpensTheDetailWindowOnSettingsAndClearsBothFlags) {
    state->setShowingSettings(true);
    ASSERT_TRUE(processEventsUntil([&] { return controller->detailWindow() && controller->detailWindow()->isVisible(); }));
    EXPECT_EQ(state->detailWindowDestination(), DetailWindowDestination::settings);
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingSettings() && !state->showingPopover(); }));
    EXPECT_EQ(controller->detailWindow()->minimumSize(), QSize(760, 680));

    // Closed and requested again: the same window comes back.
    DetailWindow* window = controller->detailWindow();
    window->close();
    state->requestDetailWindow(DetailWindowDestination::history);
    ASSERT_TRUE(processEventsUntil([&] { return window->isVisible(); }));
    EXPECT_EQ(controller->detailWindow(), window);
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingPopover(); }));
}

TEST_F(MenuBarControllerTest, CalibrationWindowIsReusedWhileVisibleAndReplacedOnceClosed) {
    state->setShowingCalibration(true);
    ASSERT_TRUE(processEventsUntil([&] { return controller->calibrationWindow() != nullptr; }));
    CalibrationWindow* first = controller->calibrationWindow();
    EXPECT_EQ(first->windowTitle(), "Calibrate Posture");
    EXPECT_EQ(first->size(), QSize(480, 400));
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingCalibration(); }));

    state->setShowingCalibration(true);
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingCalibration(); }));
    EXPECT_EQ(controller->calibrationWindow(), first);

    first->close();
    settle();
    EXPECT_FALSE(state->showingCalibration());
    state->setShowingCalibration(true);
    ASSERT_TRUE(processEventsUntil([&] { return controller->calibrationWindow() != first && controller->calibrationWindow(); }));
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingCalibration(); }));
}

TEST_F(MenuBarControllerTest, IconFollowsStateSampleAndSetting) {
    EXPECT_EQ(controller->statusIcon()->tint, std::nullopt);  // idle: the plain figure
    session->state.send(SessionState::monitoringSuspended(Session{}));
    ASSERT_TRUE(processEventsUntil([&] { return controller->statusIcon()->tint.has_value(); }));

    session->state.send(SessionState::active(Session{}));
    PostureSample sample;
    sample.id = QUuid::createUuid();
    sample.postureStrain = 42;
    sample.severity = SeverityLevel::yellow;
    session->samples.send(sample);
    UserSettings value = settings->settings();
    value.showPostureStrainInTaskBar = true;
    settings->update(value);
    ASSERT_TRUE(processEventsUntil(
        [&] { return controller->statusIcon()->kind == StatusIconChoice::Kind::strainBadge; }));
    EXPECT_EQ(controller->statusIcon()->strain, 42);
    EXPECT_FALSE(controller->statusItem()->icon().isNull());
}

TEST_F(MenuBarControllerTest, NoticesFollowTheStateAndTheWakeNotification) {
    session->suspensionReason = MonitoringSuspensionReason::lowVisibility;
    session->state.send(SessionState::monitoringSuspended(Session{}));
    ASSERT_TRUE(processEventsUntil([&] { return controller->notices().currentPanel() != nullptr; }));
    session->state.send(SessionState::active(Session{}));
    ASSERT_TRUE(processEventsUntil([&] { return controller->notices().currentPanel() == nullptr; }));

    NotificationCenter::defaultCenter().post(sessionAutoResumedFromSleepNotification);
    ASSERT_TRUE(processEventsUntil([&] { return controller->notices().currentPanel() != nullptr; }));
    // Dismissed by itself after 4 s.
    EXPECT_TRUE(processEventsUntil([&] { return controller->notices().currentPanel() == nullptr; }, 6000));
}

TEST_F(MenuBarControllerTest, PreparingForTerminationKeepsThePopoverAndNoticesClosedUntilCancelled) {
    controller->showPopover();
    ASSERT_TRUE(controller->popover()->isVisible());
    controller->prepareForTermination();
    EXPECT_FALSE(controller->popover()->isVisible());
    controller->showPopover();
    controller->handleReopen();
    EXPECT_FALSE(controller->popover()->isVisible());
    controller->showSessionStatusNotice("Session paused", "text", std::nullopt);
    EXPECT_EQ(controller->notices().currentPanel(), nullptr);

    controller->setPreparingForTermination(false);  // the quit was cancelled
    controller->handleReopen();  // no visible window: the popover
    EXPECT_TRUE(controller->popover()->isVisible());
}
