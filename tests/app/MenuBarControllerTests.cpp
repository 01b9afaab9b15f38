/*
 * Drives MenuBarController over a real AppState, real storage and settings services on a temporary
 * folder, a fake session service, fake screens and a fake colour scheme. The tests push session
 * states and samples into the fake, or set request flags on AppState. The controller reacts on the
 * event loop, so the tests wait with settle or processEventsUntil before reading windows, the tray
 * icon or the current notice. After acting, the controller sets the request flags back to false,
 * and the tests check those resets as well as the windows. Notices come from suspensions, sleep,
 * the wake notification and direct calls, one at a time, as popup panels or notch pills.
 */
#include "app/AppWindows.h"
#include "app/MenuBarController.h"
#include "app/PopoverWindow.h"
#include "app/SessionNoticePresenter.h"
#include "support/TemporaryFolderScope.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "storage/HistoryService.h"
#include "storage/SettingsService.h"
#include "storage/StorageService.h"
#include "support/FakeColorScheme.h"
#include "support/FakeScreens.h"
#include "support/FakeSessionService.h"
#include "appstate/QuietShellHooks.h"
#include "support/TestMain.h"
#include "views/calibration/CalibrationFakes.h"
#include "views/menu/MenuBarMenuView.h"
#include "views/reminders/NotchReminderScreenLayout.h"
#include "views/reminders/NotchSessionStatusView.h"
#include "views/reminders/SessionStatusPanels.h"

#include <QApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

#include <QThreadPool>

using namespace alignetta;
using test::FakeSessionService;
using test::NoLoginItem;
using test::QuietShell;
using test::processEventsUntil;

namespace {

// Runs the main loop for a few turns, so queued bindings and flag resets land.
void settle() {
    // Runs five turns of at most 20 ms each. The tests that read results right after it rely on
    // the controller's reactions landing within these turns.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The controller over a real application state, a fake session service and a
// store on a temporary file; the offscreen platform has no tray, so the
// fallback is told there is one (the popover still opens as a popup).
class MenuBarControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fake's state is set to idle before anything subscribes to it.
        session->state.send(SessionState::idle());
        // Services these tests do not need are passed as null or empty; the last two dependencies
        // are test doubles from the support headers.
        state = std::make_unique<AppState>(session, settings, calibration, std::make_shared<HistoryService>(storage), nullptr,
                                           nullptr, nullptr, storage, nullptr, nullptr, nullptr, std::nullopt,
                                           std::nullopt,
                                           AppState::Dependencies{std::make_shared<NoLoginItem>(),
                                                                  std::make_shared<QuietShell>()});
        MenuBarController::Options options;
        options.trayAvailable = [] { return true; };
        options.screens = screens;
        options.colorScheme = colorScheme;
        controller = std::make_unique<MenuBarController>(*state, options);
        // Lets the controller's initial reactions run before a test body starts.
        settle();
    }
    void TearDown() override {
        // The controller is destroyed before the state it was built on. The members declared below
        // are then destroyed in the reverse order of their declaration.
        controller.reset();
        state.reset();
        // Today's summary is computed on the global pool; it reads the store,
        // which reads `defaults` below, so it must end before they go.
        QThreadPool::globalInstance()->waitForDone();
    }

    test::TemporaryFolderScope tmp;
    // Declaration order is construction order here. The defaults file needs tmp, the store needs
    // the defaults, and the settings service needs the store, so these lines must not be
    // reordered.
    UserDefaults defaults{tmp.filePath("defaults.ini")};
    std::shared_ptr<StorageService> storage = std::make_shared<StorageService>(tmp.filePath("posture.db"), defaults);
    std::shared_ptr<SettingsService> settings = std::make_shared<SettingsService>(storage);
    std::shared_ptr<FakeSessionService> session = std::make_shared<FakeSessionService>();
    // The calibration window hosts the flow, which reads the calibration service.
    QStringList calibrationLog;
    // Built with a reference to calibrationLog, which is therefore declared just above it.
    std::shared_ptr<alignetta::testing::ScriptedCalibration> calibration =
        std::make_shared<alignetta::testing::ScriptedCalibration>(calibrationLog);
    std::shared_ptr<test::FakeScreens> screens = makeScreens();
    std::shared_ptr<test::FakeColorScheme> colorScheme = std::make_shared<test::FakeColorScheme>();
    std::unique_ptr<AppState> state;
    std::unique_ptr<MenuBarController> controller;

    // The default main screen is a plain 1440 by 900 display with both optional rectangles unset.
    // With this screen no notice comes up as a pill.
    static std::shared_ptr<test::FakeScreens> makeScreens() {
        auto fake = std::make_shared<test::FakeScreens>();
        fake->main = ScreenInfo{"plain", 2, QRectF(0, 0, 1440, 900), std::nullopt, std::nullopt};
        fake->all = {*fake->main};
        return fake;
    }
    // A built-in display with a camera notch as the main screen.
    void attachNotchedScreen() {
        // Replaces the main screen with one whose two 32-high rectangles along the top edge leave
        // x from 657 to 855 uncovered. Its id 1 is also the one listed in builtIn.
        screens->main = ScreenInfo{"builtin", 1, QRectF(0, 0, 1512, 982), QRectF(0, 0, 657, 32),
                                   QRectF(855, 0, 657, 32)};
        screens->all = {*screens->main};
        screens->builtIn = {1};
    }
    // Rewrites the whole stored settings value with only the presentation style changed.
    void setPresentationStyle(ReminderPresentationStyle style) {
        UserSettings value = settings->settings();
        value.reminderPresentationStyle = style;
        settings->update(value);
    }
    // Returns the panel the notice presenter currently shows, or null when no notice is up.
    SessionStatusPanel* notice() const { return controller->notices().currentPanel(); }
    // Sends a state and waits until the controller has handled it.
    void sendState(const SessionState& value) {
        session->state.send(value);
        settle();
    }
};

}  // namespace

// Each opening builds a new content page, so comparing page pointers tells a real opening from a
// request that changed nothing.
TEST_F(MenuBarControllerTest, MenuPopoverRequestShowsItOnceAndResetsTheFlag) {
    QWidget* firstPage = controller->popover()->content();
    state->setShowingMenuPopover(true);
    ASSERT_TRUE(processEventsUntil([&] { return controller->popover()->isVisible(); }));
    EXPECT_NE(controller->popover()->content(), firstPage);  // a fresh page per opening
    EXPECT_EQ(controller->popover()->size(), QSize(280, 360));
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingMenuPopover(); }));

    // Already shown: nothing changes, and the flag is still handed back.
    QWidget* shownPage = controller->popover()->content();
    // A request while the popover is already shown keeps its page but still sets the flag back to
    // false.
    state->setShowingMenuPopover(true);
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingMenuPopover(); }));
    EXPECT_EQ(controller->popover()->content(), shownPage);
}

TEST_F(MenuBarControllerTest, SettingsRequestOpensTheDetailWindowOnSettingsAndClearsBothFlags) {
    // The settings flag opens the detail window on its settings destination, then clears both the
    // settings flag and the popover flag.
    state->setShowingSettings(true);
    ASSERT_TRUE(processEventsUntil([&] { return controller->detailWindow() && controller->detailWindow()->isVisible(); }));
    EXPECT_EQ(state->detailWindowDestination(), DetailWindowDestination::settings);
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingSettings() && !state->showingPopover(); }));
    EXPECT_EQ(controller->detailWindow()->minimumSize(), QSize(760, 680));

    // Closed and requested again: the same window comes back.
    DetailWindow* window = controller->detailWindow();
    // After a close the controller still holds the same window, and a request for another
    // destination shows that same object again.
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

    // While the first window is still visible, a second request only clears the flag and keeps
    // that window.
    state->setShowingCalibration(true);
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingCalibration(); }));
    EXPECT_EQ(controller->calibrationWindow(), first);

    // Once the window is closed, the flag stays false, and the next request builds a new window.
    first->close();
    settle();
    EXPECT_FALSE(state->showingCalibration());
    state->setShowingCalibration(true);
    ASSERT_TRUE(processEventsUntil([&] { return controller->calibrationWindow() != first && controller->calibrationWindow(); }));
    ASSERT_TRUE(processEventsUntil([&] { return !state->showingCalibration(); }));
}

// At idle the icon has no tint, and a suspended state tints it. With an active session, the
// setting on and a sample of strain 42, the icon becomes a strain badge carrying 42.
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

// The untinted figure follows the desktop's scheme as it changes; the
// image in the tray is replaced each time.
TEST_F(MenuBarControllerTest, UntintedFigureFollowsTheDesktopColorScheme) {
    // Before any scheme change the shade is unknown. Each later change sets the matching shade and
    // gives the tray a new icon, which shows up as a new cacheKey.
    EXPECT_EQ(controller->statusIconPanel(), PanelShade::unknown);  // the offscreen palette is light
    const qint64 outlined = controller->statusItem()->icon().cacheKey();
    colorScheme->set(ColorScheme::dark);
    EXPECT_EQ(controller->statusIconPanel(), PanelShade::dark);
    const qint64 light = controller->statusItem()->icon().cacheKey();
    EXPECT_NE(light, outlined);
    colorScheme->set(ColorScheme::light);
    EXPECT_EQ(controller->statusIconPanel(), PanelShade::light);
    EXPECT_NE(controller->statusItem()->icon().cacheKey(), light);
}

TEST_F(MenuBarControllerTest, NoticesFollowTheStateAndTheWakeNotification) {
    session->suspensionReason = MonitoringSuspensionReason::lowVisibility;
    session->state.send(SessionState::monitoringSuspended(Session{}));
    ASSERT_TRUE(processEventsUntil([&] { return controller->notices().currentPanel() != nullptr; }));
    session->state.send(SessionState::active(Session{}));
    ASSERT_TRUE(processEventsUntil([&] { return controller->notices().currentPanel() == nullptr; }));

    // The wake notification on its own, with no state change, brings up a notice.
    NotificationCenter::defaultCenter().post(sessionAutoResumedFromSleepNotification);
    ASSERT_TRUE(processEventsUntil([&] { return controller->notices().currentPanel() != nullptr; }));
    // Dismissed by itself after 4 s.
    EXPECT_TRUE(processEventsUntil([&] { return controller->notices().currentPanel() == nullptr; }, 6000));
}

TEST_F(MenuBarControllerTest, PreparingForTerminationKeepsThePopoverAndNoticesClosedUntilCancelled) {
    controller->showPopover();
    ASSERT_TRUE(controller->popover()->isVisible());
    // Hides the popover, and until the flag is cleared it makes showPopover, handleReopen and new
    // notices do nothing.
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

namespace {

// Every case starts from idle, which removes the previous notice, so each row is checked on a
// fresh panel. The reason matters only for suspensions, and the sleep and wake rows leave it at
// notInFrame. Only the wake notice dismisses itself, and the expected title is derived from that
// flag. No row expects a pill, because the default screen has no notch.
TEST_F(MenuBarControllerTest, NoticeTextsForEveryOccasion) {
    enum class Cause { suspension, sleep, wake };
    struct Case {
        const char* name;
        Cause cause;
        MonitoringSuspensionReason reason;
        const char* detail;
        bool dismissesItself;
    };
    using Reason = MonitoringSuspensionReason;
    const std::vector<Case> cases = {
        {"left the frame", Cause::suspension, Reason::notInFrame, "We paused because you left the camera view.", false},
        {"low visibility", Cause::suspension, Reason::lowVisibility,
         "We paused because the camera could not see you clearly.", false},
        {"shoulders", Cause::suspension, Reason::shouldersNotVisible,
         "We paused because your shoulders are not clearly in view.", false},
        {"sleep", Cause::sleep, Reason::notInFrame, "Monitoring paused while your computer was asleep.", false},
        {"wake", Cause::wake, Reason::notInFrame, "Monitoring resumed after your computer woke.", true},
    };
    for (const Case& c : cases) {
        sendState(SessionState::idle());
        session->suspensionReason = c.reason;
        switch (c.cause) {
        case Cause::suspension: sendState(SessionState::monitoringSuspended(Session{})); break;
        case Cause::sleep: sendState(SessionState::paused(Session{})); break;
        case Cause::wake: NotificationCenter::defaultCenter().post(sessionAutoResumedFromSleepNotification); break;
        }
        ASSERT_TRUE(processEventsUntil([&] { return notice() != nullptr; })) << c.name;
        const bool resumed = c.dismissesItself;
        EXPECT_EQ(notice()->title(), resumed ? "Session resumed" : "Session paused") << c.name;
        EXPECT_EQ(notice()->detail(), c.detail) << c.name;
        EXPECT_FALSE(notice()->isNotch()) << c.name;
        EXPECT_EQ(controller->notices().currentDismissesItself(), c.dismissesItself) << c.name;
    }
}

TEST_F(MenuBarControllerTest, OneNoticeAtATimeAndASuspensionClosesThePopover) {
    controller->showPopover();
    session->suspensionReason = MonitoringSuspensionReason::shouldersNotVisible;
    // The suspension notice closes the popover that was open.
    sendState(SessionState::monitoringSuspended(Session{}));
    ASSERT_NE(notice(), nullptr);
    EXPECT_FALSE(controller->popover()->isVisible());
    QPointer<kit::OverlayWindow> suspended = notice()->window();

    // Sleep while suspended: the sleep notice replaces the suspension notice.
    sendState(SessionState::paused(Session{}));
    ASSERT_NE(notice(), nullptr);
    EXPECT_EQ(notice()->detail(), "Monitoring paused while your computer was asleep.");
    // The replaced panel's window is deleted, which sets the QPointer to null, and afterwards
    // exactly one overlay window is visible.
    EXPECT_TRUE(processEventsUntil([&] { return suspended.isNull(); }));
    const QWidgetList windows = QApplication::topLevelWidgets();
    EXPECT_EQ(std::count_if(windows.begin(), windows.end(),
                            [](QWidget* w) { return w->isVisible() && dynamic_cast<kit::OverlayWindow*>(w); }),
              1);
}

// Waking resumes the session and posts the wake notice; in either order
// "Session resumed" stays for its 4 s, while a stop removes it.
TEST_F(MenuBarControllerTest, WakeNoticeOutlivesTheResumeButNotAStop) {
    // Runs once with the wake notification before the active state and once after it. Either way,
    // after settle the title is Session resumed.
    for (bool notificationFirst : {true, false}) {
        sendState(SessionState::paused(Session{}));
        ASSERT_EQ(notice()->detail(), "Monitoring paused while your computer was asleep.");
        if (notificationFirst) NotificationCenter::defaultCenter().post(sessionAutoResumedFromSleepNotification);
        session->state.send(SessionState::active(Session{}));
        if (!notificationFirst) NotificationCenter::defaultCenter().post(sessionAutoResumedFromSleepNotification);
        settle();
        ASSERT_NE(notice(), nullptr) << notificationFirst;
        EXPECT_EQ(notice()->title(), "Session resumed") << notificationFirst;

        // There is no extra wait after the idle state: the stop removes the resumed notice within
        // sendState's settle, long before its 4 s are up.
        sendState(SessionState::idle());
        EXPECT_EQ(notice(), nullptr) << notificationFirst;
    }
}

// Tries three combinations: the notch style without a notched screen, a notched screen with the
// popup style, and both together. Only the last one gives a pill.
TEST_F(MenuBarControllerTest, NotchPillOnlyWithTheNotchStyleAndANotchedScreen) {
    setPresentationStyle(ReminderPresentationStyle::notch);
    controller->showSessionStatusNotice("Session paused", "text", std::nullopt);
    EXPECT_FALSE(notice()->isNotch()) << "no notched screen";

    attachNotchedScreen();
    setPresentationStyle(ReminderPresentationStyle::popup);
    controller->showSessionStatusNotice("Session paused", "text", std::nullopt);
    EXPECT_FALSE(notice()->isNotch()) << "popup style";

    setPresentationStyle(ReminderPresentationStyle::notch);
    controller->showSessionStatusNotice("Session paused", "text", std::nullopt);
    ASSERT_TRUE(notice()->isNotch());
    auto* pill = static_cast<NotchSessionStatusOverlayWindow*>(notice());
    EXPECT_EQ(pill->expandedFrame(), NotchReminderScreenLayout::overlayFrame(*screens->main));
    // It opens from the notch once it is on screen.
    EXPECT_TRUE(processEventsUntil([&] { return pill->state()->presentationProgress() > 0.99; }));
}

TEST_F(MenuBarControllerTest, TappingThePillCollapsesItOnceAndCancelsTheAutomaticDismissal) {
    attachNotchedScreen();
    setPresentationStyle(ReminderPresentationStyle::notch);
    controller->showSessionStatusNotice("Session resumed", "Monitoring resumed after your computer woke.", 0.3);
    QPointer<SessionStatusPanel> pill = notice();
    ASSERT_TRUE(pill && pill->isNotch());
    auto* view = static_cast<NotchSessionStatusOverlayWindow*>(pill.data())->view();
    // Renders the view once before its pill rectangle is read for the click point.
    view->grab();
    const QPoint centre = view->pillRect().center().toPoint();
    QMouseEvent press(QEvent::MouseButtonPress, centre, view->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, view->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers the press and release at once, so right after these calls the pill is
    // already collapsing while it is still the current notice.
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
    // Collapsing, it is still the current notice, then it is gone.
    EXPECT_EQ(notice(), pill.data());
    EXPECT_TRUE(static_cast<NotchSessionStatusOverlayWindow*>(pill.data())->isCollapsing());
    ASSERT_TRUE(processEventsUntil([&] { return pill.isNull(); }));
    EXPECT_EQ(notice(), nullptr);

    // A notice shown while a pill collapses stays: the old pill's completion
    // closes only the old pill.
    controller->showSessionStatusNotice("Session paused", "first", std::nullopt);
    QPointer<SessionStatusPanel> first = notice();
    // Starts the first pill's collapse. The second notice, shown during that collapse, must
    // outlive the first one's completion and stay current and visible.
    controller->dismissMonitoringSuspendedNotice();
    controller->showSessionStatusNotice("Session paused", "second", std::nullopt);
    QPointer<SessionStatusPanel> second = notice();
    ASSERT_NE(first.data(), second.data());
    ASSERT_TRUE(processEventsUntil([&] { return first.isNull(); }));
    EXPECT_EQ(notice(), second.data());
    EXPECT_TRUE(second->window()->isVisible());
}

}  // namespace
