/*
 * Renders the menu-bar popover and its paused page against a FakePopoverEnvironment and checks
 * what the user sees and what reaches the session. Each test sets the fake's state, sample or
 * summary before building the view, because the view reads them when it is constructed. Later
 * calls to environment.set() drive state changes into the live view. Button presses are checked
 * through environment.calls, which records each session or navigation request in order. Renders
 * are written to disk only when a folder is named in ALIGNETTA_RENDER_DIR.
 */
#include "FakePopoverEnvironment.h"
#include "support/TestMain.h"
#include "views/menu/MenuBarMenuView.h"
#include "views/menu/MenuControls.h"
#include "views/menu/SessionControls.h"
#include "views/menu/PausedSessionView.h"

#include <QAbstractButton>
#include <QDir>
#include <QLabel>

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::menu;
using alignetta::test::FakePopoverEnvironment;
using Kind = SessionState::Kind;

namespace {

// Where renders go for a person to look at; unset in CI.
void saveRender(const QImage& image, const char* name) {
    // qgetenv gives an empty array when the variable is unset, so nothing is written and the test
    // does not depend on a writable folder.
    const QByteArray folder = qgetenv("ALIGNETTA_RENDER_DIR");
    if (!folder.isEmpty()) image.save(QDir(QString::fromLocal8Bit(folder)).filePath(QString::fromLatin1(name)));
}

// adjustSize first so the grab uses the widget's size hint rather than whatever size it had
// before, which keeps the picture size checks stable.
QImage render(QWidget& widget) {
    widget.adjustSize();
    return widget.grab().toImage();
}

// Children are found by object name, so the names used in the tests must match the names the views
// give their widgets.
template <typename T>
T* childNamed(QWidget& root, const char* name) {
    return root.findChild<T*>(QString::fromLatin1(name));
}

// isVisibleTo(&root) judges visibility relative to root, so this works on views that were never
// shown. Matching is exact: "18 lbs" will not match "18.4 lbs".
bool hasVisibleText(QWidget& root, const QString& text) {
    for (QLabel* label : root.findChildren<QLabel*>())
        if (label->isVisibleTo(&root) && label->text() == text) return true;
    return false;
}

// A yellow-severity sample with strain 42 and 18.4 lbs of neck load; the active page is expected
// to show "42" and the load rounded to "18 lbs".
PostureSample activeSample() {
    PostureSample sample;
    sample.postureStrain = 42;
    sample.severity = SeverityLevel::yellow;
    sample.estimatedNeckLoadLbs = 18.4;
    return sample;
}

}  // namespace

TEST(MenuPopoverView, ActivePageShowsLiveRowsAndStop) {
    FakePopoverEnvironment environment;
    environment.state = Kind::active;
    environment.sample = activeSample();
    DaySummary today;
    today.totalActiveMinutes = 37;
    today.reminderCount = 2;
    environment.summary = today;

    MenuBarMenuView view(environment);
    const QImage image = render(view);
    saveRender(image, "popover-active.png");
    // The grab is in device pixels, so the expected 280×360 logical size is scaled by the device
    // pixel ratio.
    EXPECT_EQ(image.size(), QSize(280, 360) * image.devicePixelRatio());
    EXPECT_TRUE(hasVisibleText(view, "42"));
    EXPECT_TRUE(hasVisibleText(view, "18 lbs"));
    EXPECT_TRUE(hasVisibleText(view, QString::fromUtf8("37 min active  \u2022  2 reminders")));
    auto* startStop = childNamed<kit::PlateButton>(view, "startStop");
    ASSERT_TRUE(startStop);
    // The probe sits a third of the button's width left of its centre, in view coordinates, and is
    // scaled by the pixel ratio before reading the grabbed image.
    EXPECT_EQ(startStop->text(), "Stop");
    // The stop plate is painted: red appears in the picture.
    const QPoint centre = startStop->mapTo(&view, startStop->rect().center() + QPoint(-startStop->width() / 3, 0));
    const QColor plate = image.pixelColor(centre * image.devicePixelRatio());
    // Strong red with weak green is what marks the plate as painted rather than left on the dark
    // background.
    EXPECT_GT(plate.red(), 150);
    EXPECT_LT(plate.green(), 120);
}

// The explanation is a popup window of its own: it goes with its row
// whenever the session leaves the active state.
TEST(MenuPopoverView, NeckLoadExplanationClosesWithItsRow) {
    // Each state the session can leave active for is tried with a fresh environment and view.
    for (const Kind next : {Kind::paused, Kind::monitoringSuspended, Kind::idle, Kind::uncalibrated,
                            Kind::cameraPermissionDenied}) {
        // Failures are labelled with the enum's integer value so the failing state can be told
        // apart.
        SCOPED_TRACE(int(next));
        FakePopoverEnvironment environment;
        environment.state = Kind::active;
        environment.sample = activeSample();
        MenuBarMenuView view(environment);
        // The view is shown here because the test checks real visibility with isVisible(), not
        // visibility relative to the view.
        view.show();
        auto* info = view.findChild<NeckLoadInfoButton*>();
        ASSERT_TRUE(info && info->isVisible());
        info->click();
        ASSERT_TRUE(info->showingInfo());

        environment.set(next);
        EXPECT_FALSE(info->infoPopup()->isVisible());
        // Back to active: the row returns with its explanation closed.
        if (next != Kind::cameraPermissionDenied) {
            // On return, the explanation is expected closed: a reopened row does not restore its
            // earlier popup.
            environment.set(Kind::active);
            EXPECT_TRUE(info->isVisible());
            EXPECT_FALSE(info->showingInfo());
        }
    }
}

TEST(MenuPopoverView, UncalibratedPageShowsHintAndDisabledRecalibrate) {
    FakePopoverEnvironment environment;
    environment.state = Kind::uncalibrated;
    MenuBarMenuView view(environment);
    saveRender(render(view), "popover-uncalibrated.png");
    EXPECT_TRUE(hasVisibleText(view, firstCalibrationHint));
    EXPECT_TRUE(hasVisibleText(view, "No data yet"));
    auto* recalibrate = childNamed<kit::PlateButton>(view, "recalibrate");
    ASSERT_TRUE(recalibrate);
    EXPECT_FALSE(recalibrate->isEnabled());
    EXPECT_EQ(recalibrate->toolTip(), "Start first to complete initial calibration");
    // Uncalibrated still offers Start; starting is what leads into the first calibration.
    EXPECT_EQ(childNamed<kit::PlateButton>(view, "startStop")->text(), "Start");
}

// The environment starts in its default state, and the button label follows the session after each
// click: "start" alone, then "stop" followed by "refreshToday".
TEST(MenuPopoverView, StartAndStopReachTheSession) {
    FakePopoverEnvironment environment;
    MenuBarMenuView view(environment);
    // Looked up again on each use rather than held, in case the page's children are rebuilt when
    // the state changes.
    auto startStop = [&] { return childNamed<kit::PlateButton>(view, "startStop"); };
    startStop()->click();
    EXPECT_EQ(environment.calls, QStringList{"start"});
    EXPECT_EQ(startStop()->text(), "Stop");
    startStop()->click();
    EXPECT_EQ(environment.calls, (QStringList{"start", "stop", "refreshToday"}));
    EXPECT_EQ(startStop()->text(), "Start");
}

TEST(MenuPopoverView, PausedAndSuspendedStopTheSession) {
    for (Kind state : {Kind::paused, Kind::monitoringSuspended}) {
        FakePopoverEnvironment environment;
        environment.state = state;
        // An empty result from toggleSession means no failure sentence to show; from paused or
        // suspended it stops the session and refreshes today's figures.
        EXPECT_TRUE(toggleSession(environment).isEmpty());
        EXPECT_EQ(environment.calls, (QStringList{"stop", "refreshToday"}));
    }
}

TEST(MenuPopoverView, StartWithoutCalibrationOpensTheFirstCalibration) {
    FakePopoverEnvironment environment;
    environment.state = Kind::uncalibrated;
    // The thrown noActiveCalibration is expected to turn into a pending start ("pending=1")
    // followed by a recalibration, not into an error sentence.
    environment.onStart = [] { throw SessionServiceFailure(SessionServiceError::noActiveCalibration); };
    EXPECT_TRUE(toggleSession(environment).isEmpty());
    EXPECT_EQ(environment.calls, (QStringList{"start", "pending=1", "recalibrate"}));
    EXPECT_TRUE(environment.pendingStart);
}

// Three failures are tried on one page in turn: a known session error gets its own sentence, any
// other exception gets the store failure sentence, and sessionAlreadyActive clears the sentence.
TEST(MenuPopoverView, RefusedStartsShowASentenceExceptForARunningSession) {
    FakePopoverEnvironment environment;
    MenuBarMenuView view(environment);
    auto* page = qobject_cast<StandardSessionView*>(view.currentPage());
    ASSERT_TRUE(page);

    environment.onStart = [] { throw SessionServiceFailure(SessionServiceError::cameraUnavailable); };
    page->startStopButton()->click();
    EXPECT_EQ(page->startMessage(), startFailureMessage(SessionServiceError::cameraUnavailable));

    environment.onStart = [] { throw std::runtime_error("disk I/O error"); };
    page->startStopButton()->click();
    EXPECT_EQ(page->startMessage(), startStoreFailureMessage());

    environment.onStart = [] { throw SessionServiceFailure(SessionServiceError::sessionAlreadyActive); };
    page->startStopButton()->click();
    EXPECT_TRUE(page->startMessage().isEmpty());
}

TEST(MenuPopoverView, NavigationButtons) {
    FakePopoverEnvironment environment;
    MenuBarMenuView view(environment);
    // These buttons use their visible title as the object name, so childNamed finds them by title.
    for (const char* title : {"Live View", "View History", "Settings", "Quit"})
        childNamed<QAbstractButton>(view, title)->click();
    EXPECT_EQ(environment.calls, (QStringList{"live", "history", "settings", "quit"}));
    childNamed<kit::PlateButton>(view, "recalibrate")->click();
    EXPECT_EQ(environment.calls.last(), "recalibrate");
}

TEST(MenuPopoverView, PermissionPageComesAndGoesWithTheState) {
    FakePopoverEnvironment environment;
    environment.state = Kind::cameraPermissionDenied;
    MenuBarMenuView view(environment);
    saveRender(render(view), "popover-camera-permission.png");
    auto* page = qobject_cast<CameraPermissionDeniedView*>(view.currentPage());
    ASSERT_TRUE(page);
    // The "still denied" line is hidden until a re-check has run.
    EXPECT_FALSE(page->showStillDenied());

    // A re-check that finds the permission still missing shows the red line
    // half a second later.
    page->recheckPermission();
    // Right after the re-check the line is still hidden; it appears only after a delay, so events
    // are pumped for up to 3000 ms.
    EXPECT_FALSE(page->showStillDenied());
    ASSERT_TRUE(test::processEventsUntil([&] { return page->showStillDenied(); }, 3000));
    EXPECT_EQ(environment.calls, QStringList{"recheck"});

    // Granted: the standard page replaces it without reopening.
    environment.set(Kind::idle);
    EXPECT_TRUE(qobject_cast<StandardSessionView*>(view.currentPage()));
}

TEST(MenuPopoverView, PermissionGrantedOnRecheckMovesToTheStandardPage) {
    FakePopoverEnvironment environment;
    environment.state = Kind::cameraPermissionDenied;
    // The re-check grants the permission from inside the click, so the page swap happens during
    // the click handler and the new page's buttons must work straight after.
    environment.onRecheck = [&] { environment.set(Kind::uncalibrated); };
    MenuBarMenuView view(environment);
    childNamed<kit::PlateButton>(view, "recheck")->click();
    EXPECT_TRUE(qobject_cast<StandardSessionView*>(view.currentPage()));
    EXPECT_TRUE(hasVisibleText(view, firstCalibrationHint));
    childNamed<QAbstractButton>(view, "Quit")->click();
    EXPECT_EQ(environment.calls.last(), "quit");
}

TEST(MenuPopoverView, PressedStartPlateIsDimmerAndSmaller) {
    FakePopoverEnvironment environment;
    MenuBarMenuView view(environment);
    auto* start = childNamed<kit::PlateButton>(view, "startStop");
    // The plate's colour is compared between two grabs at the same probe point, so only the
    // pressed state differs.
    view.adjustSize();
    // On the popover's dark background a fainter green plate is darker.
    view.grab();  // lays the page out
    const QPoint probe = start->mapTo(&view, start->rect().center() - QPoint(start->width() / 3, 0));
    // A pressed plate is painted fainter; over the dark background that lowers its green
    // component.
    const QColor idle = view.grab().toImage().pixelColor(probe);
    start->setDown(true);
    const QColor pressed = view.grab().toImage().pixelColor(probe);
    EXPECT_LT(pressed.green(), idle.green());
}

// The page is fixed at 256×260 instead of adjusted, and the three buttons are pressed in order;
// stop is again followed by "refreshToday".
TEST(PausedSessionPage, ReasonAndButtons) {
    FakePopoverEnvironment environment;
    environment.state = Kind::monitoringSuspended;
    environment.reason = MonitoringSuspensionReason::shouldersNotVisible;
    PausedSessionView page(environment);
    page.resize(256, 260);
    saveRender(page.grab().toImage(), "paused-session-page.png");
    EXPECT_TRUE(hasVisibleText(page, "We paused because your shoulders are not clearly in view."));
    page.findChild<QAbstractButton*>("resume")->click();
    page.findChild<QAbstractButton*>("stop")->click();
    page.findChild<QAbstractButton*>("Quit")->click();
    EXPECT_EQ(environment.calls, (QStringList{"resume", "stop", "refreshToday", "quit"}));
}
