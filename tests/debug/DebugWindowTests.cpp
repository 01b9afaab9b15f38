// The debug window controller, the debug lab window's state and widgets, the
// label sheet saving into a real lab folder and the comparison view reading
// it back, with renders of each window (ALIGNETTA_RENDER_DIR keeps them).
#include "DebugWindowFixture.h"

#include "debug/DebugInputMetricsTabView.h"
#include "debug/DebugMetricsView.h"
#include "debug/DebugPainting.h"
#include "debug/DerivedMetricsTableView.h"
#include "debug/SlouchComparisonView.h"
#include "debug/SnapshotLabelSheet.h"
#include "views/kit/PlateButton.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/Theme.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontInfo>
#include <QPainter>
#include <QDir>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSlider>
#include <QAbstractButton>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>

using namespace alignetta;
using namespace alignetta::test;

namespace {

// Each test gets a fresh fixture: a new session fake, lab folder, settings row and notification
// centre.
struct DebugWindow : ::testing::Test, DebugWindowFixture {
    // Names in posting order, only for the two notifications recordPosts subscribes to.
    std::vector<QString> postedNames;
    // Holds the tokens returned by addObserver for the fixture's lifetime.
    CancellableSet observers;

    // Call it before the actions whose posts are to be counted. Earlier posts are not recorded.
    void recordPosts() {
        for (const QString& name :
             {DebugWindowController::debugMetricsUpdated(), DebugWindowController::debugLabAggregatesUpdated()}) {
            // `name` is captured by value because the loop variable refers into a temporary
            // initializer list that ends with the loop.
            observers.push_back(center.addObserver(name, [this, name] { postedNames.push_back(name); }));
        }
    }
    // Occurrences of one name, for example 3 after two saves and one refresh.
    long count(const QString& name) const { return std::count(postedNames.begin(), postedNames.end(), name); }

    // Null while the controller has no window. findChild searches all descendants, not only direct
    // children.
    DebugMetricsView* debugView() const {
        return controller.debugWindow() ? controller.debugWindow()->findChild<DebugMetricsView*>() : nullptr;
    }

    // Sends one analysed frame through the session fake, the way the session
    // service does: the live snapshot, the sample, then the debug metrics.
    void sendFrame(double verticalCompression = 0.43) {
        LiveAnalysisSnapshot snapshot;
        snapshot.sample.landmarkConfidence = 0.8;
        snapshot.sample.forwardHeadScore = 21;
        snapshot.signalQuality = SignalQuality::good;
        snapshot.detectionMode = DetectionMode::directShoulders;
        snapshot.landmarks = {{TrackedJoint::Kind::nose, 0.5, 0.6, std::nullopt, 0.9}};
        // The sends come in the order the session service uses. The drain lets the queued
        // deliveries reach the model before the test checks it.
        session->snapshots.send(snapshot);
        session->samples.send(snapshot.sample);
        session->debugMetrics.send(metrics(verticalCompression));
        drainMainQueue();
    }
};

// ---- controller -------------------------------------------------------------------

TEST_F(DebugWindow, EveryDebugSnapshotIsRelayedEvenWithoutAWindow) {
    // A nullopt entry records a post whose object is not a DebugMetricSnapshot.
    std::vector<std::optional<double>> relayed;
    auto observer = center.addObserver(DebugWindowController::debugMetricsUpdated(), [&](const std::any& object) {
        // The pointer form of any_cast returns null on a type mismatch instead of throwing.
        const auto* snapshot = std::any_cast<DebugMetricSnapshot>(&object);
        relayed.push_back(snapshot ? snapshot->verticalCompression : std::nullopt);
    });
    session->debugMetrics.send(metrics(0.5));
    session->debugMetrics.send(metrics(0.6));
    EXPECT_TRUE(relayed.empty()) << "delivered on a later main-queue turn";
    drainMainQueue();
    // Both snapshots arrive in order and no window was opened, so relaying does not depend on a
    // window.
    EXPECT_EQ(relayed, (std::vector<std::optional<double>>{0.5, 0.6}));
    EXPECT_EQ(controller.debugWindow(), nullptr);
}

TEST_F(DebugWindow, TheCalibrationScopePrefersTheProfileThenTheSession) {
    const QUuid profileCalibration = QUuid::createUuid();
    const QUuid sessionCalibration = QUuid::createUuid();
    Session running;
    running.id = QUuid::createUuid();
    running.calibrationId = sessionCalibration;
    struct Case {
        bool profile, session;
        std::optional<QUuid> expected;
    };
    // All four combinations: the profile's id wins whenever there is a profile, and with neither
    // the scope is empty.
    const Case cases[] = {{false, false, std::nullopt},
                          {false, true, sessionCalibration},
                          {true, true, profileCalibration},
                          {true, false, profileCalibration}};
    for (const Case& c : cases) {
        // Both inputs are reset on every pass, so no case inherits state from the one before.
        calibration->profile = c.profile ? std::optional(profile(profileCalibration)) : std::nullopt;
        session->state.send(c.session ? SessionState::active(running) : SessionState::idle());
        EXPECT_EQ(controller.currentCalibrationScopeID(), c.expected) << c.profile << c.session;
    }
    // The buffer follows session->latestFrame: it appears as soon as the fake holds a frame, with
    // no other call in between.
    EXPECT_FALSE(controller.latestPixelBuffer());
    session->latestFrame = frame();
    ASSERT_TRUE(controller.latestPixelBuffer());
    EXPECT_EQ(controller.latestPixelBuffer()->width(), 640);
}

TEST_F(DebugWindow, AShownWindowIsReusedAndAClosedOrMinimisedOneReplaced) {
    // Debug mode starts off. Showing the debug window turns it on.
    EXPECT_FALSE(session->debugMode);
    controller.showDebugWindow();
    QWidget* first = controller.debugWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Alignetta Debug Lab"));
    EXPECT_EQ(first->size(), QSize(760, 620));
    EXPECT_EQ(first->minimumSize(), QSize(620, 460));
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(session->debugMode);

    // Reused with its view state: the selected tab survives.
    debugView()->model().setSelectedTab(DebugMetricsModel::DebugTab::derivedMetrics);
    controller.showDebugWindow();
    EXPECT_EQ(controller.debugWindow(), first);
    EXPECT_EQ(debugView()->model().selectedTab(), DebugMetricsModel::DebugTab::derivedMetrics);

    // Closed: a new window that starts over; debug mode stays on.
    first->close();
    EXPECT_TRUE(session->debugMode);
    QPointer<QWidget> closed(first);
    controller.showDebugWindow();
    QWidget* second = controller.debugWindow();
    EXPECT_NE(second, first);
    // The new window's model is back at the input metrics tab.
    EXPECT_EQ(debugView()->model().selectedTab(), DebugMetricsModel::DebugTab::inputMetrics);
    // The replaced window is deleted later, not at once. Flushing the DeferredDelete events
    // carries that out, and the QPointer then reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()) << "the replaced window is deleted";

    // Minimised counts as not shown, although Qt still calls it visible.
    second->showMinimized();
    ASSERT_TRUE(second->isVisible());
    QPointer<QWidget> minimised(second);
    controller.showDebugWindow();
    EXPECT_NE(controller.debugWindow(), second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(minimised.isNull());
}

TEST_F(DebugWindow, TheComparisonWindowNeverTouchesDebugMode) {
    controller.showComparisonWindow();
    ASSERT_NE(controller.comparisonWindow(), nullptr);
    EXPECT_EQ(controller.comparisonWindow()->windowTitle(), QStringLiteral("Slouch vs. Not Slouching"));
    EXPECT_EQ(controller.comparisonWindow()->size(), QSize(560, 480));
    EXPECT_EQ(controller.comparisonWindow()->minimumSize(), QSize(400, 320));
    QWidget* window = controller.comparisonWindow();
    // A second show of a comparison window that is still open keeps the same window.
    controller.showComparisonWindow();
    EXPECT_EQ(controller.comparisonWindow(), window);
    // The comparison window never turned debug mode on, and closing it leaves the mode off.
    window->close();
    EXPECT_FALSE(session->debugMode);
}

TEST_F(DebugWindow, TheWindowHooksRegisterPresentAndHearTheClose) {
    QStringList calls;
    DebugWindowController::WindowHooks hooks;
    hooks.registerWindow = [&](QWidget* w) { calls << "register " + w->windowTitle(); };
    hooks.present = [&](QWidget* w) {
        calls << "present " + w->windowTitle();
        w->show();
    };
    hooks.windowWillClose = [&](QWidget* w) { calls << "close " + w->windowTitle(); };
    // A second controller over the same services, so these hooks see only this controller's
    // windows.
    DebugWindowController hooked(session, calibration, settings, lab, hooks, &center);
    hooked.showDebugWindow();
    // The window is already showing, so this call presents it again without registering it.
    hooked.showDebugWindow();
    hooked.debugWindow()->close();
    // Register once, present once per show, and close once.
    EXPECT_EQ(calls, (QStringList{"register Alignetta Debug Lab", "present Alignetta Debug Lab",
                                  "present Alignetta Debug Lab", "close Alignetta Debug Lab"}));
}

// ---- the debug lab window's state ---------------------------------------------------

TEST_F(DebugWindow, TheViewKeepsTheLatestValuesAndFreezesThemIntoASnapshot) {
    controller.showDebugWindow();
    DebugMetricsModel& model = debugView()->model();
    EXPECT_FALSE(model.sessionActive());
    // The snapshot button stays disabled until a frame marks the session active.
    EXPECT_FALSE(debugView()->snapshotButton()->isEnabled());
    EXPECT_EQ(debugView()->profileLabelText(), QStringLiteral("No calibration profile"));

    // The first check fails: no metrics have arrived yet.
    model.captureSnapshot();
    EXPECT_EQ(model.snapshotUnavailableMessage(), DebugMetricsModel::noMetricsMessage());
    // Dismissing clears the message, so the next refusal is read fresh.
    model.dismissSnapshotUnavailableAlert();

    sendFrame();
    EXPECT_TRUE(model.sessionActive());
    EXPECT_TRUE(debugView()->snapshotButton()->isEnabled());
    ASSERT_TRUE(model.latestSnapshot());
    ASSERT_TRUE(model.latestSample());
    // The first derived row carries the verticalCompression that was sent, 0.43.
    EXPECT_EQ(debugView()->derivedTable()->rows()[0].liveValue, 0.43);

    // The checks run in order: scope, then frame.
    model.captureSnapshot();
    EXPECT_EQ(model.snapshotUnavailableMessage(), DebugMetricsModel::noScopeMessage());
    model.dismissSnapshotUnavailableAlert();
    const QUuid scope = QUuid::createUuid();
    // The profile now supplies the scope. With no latest frame, the refusal moves on to the frame.
    calibration->profile = profile(scope);
    model.captureSnapshot();
    EXPECT_EQ(model.snapshotUnavailableMessage(), DebugMetricsModel::noFrameMessage());
    model.dismissSnapshotUnavailableAlert();
    // A refused capture leaves no context behind.
    EXPECT_FALSE(model.snapshotContext());

    session->latestFrame = frame();
    model.captureSnapshot();
    ASSERT_TRUE(model.snapshotContext());
    const QUuid firstId = model.snapshotContext()->id;
    EXPECT_EQ(model.snapshotContext()->calibrationId, scope);
    EXPECT_EQ(model.snapshotContext()->metrics.verticalCompression, 0.43);
    EXPECT_EQ(model.snapshotContext()->sample->forwardHeadScore, 21);
    ASSERT_NE(debugView()->labelSheet(), nullptr);
    // Kept as a QPointer to compare it with the sheet the next capture opens.
    QPointer<SnapshotLabelSheet> firstSheet = debugView()->labelSheet();
    // A label is chosen on the first sheet, to show that the next sheet does not carry it over.
    firstSheet->model().chooseLabel(PostureLabel::slouching);
    model.captureSnapshot();
    EXPECT_NE(model.snapshotContext()->id, firstId);
    EXPECT_NE(debugView()->labelSheet(), firstSheet.data());
    EXPECT_FALSE(debugView()->labelSheet()->model().selectedLabel()) << "a new snapshot starts a fresh sheet";
}

TEST_F(DebugWindow, ANotificationWithoutASnapshotClearsTheMetricsButMarksTheSession) {
    controller.showDebugWindow();
    DebugMetricsModel& model = debugView()->model();
    sendFrame();
    ASSERT_TRUE(model.liveMetrics());
    // A post whose object is a string, not a snapshot, clears the live metrics but still counts as
    // session activity. With no metrics, the button goes off.
    center.post(DebugWindowController::debugMetricsUpdated(), QStringLiteral("not a snapshot"));
    EXPECT_FALSE(model.liveMetrics());
    EXPECT_TRUE(model.sessionActive());
    EXPECT_FALSE(debugView()->snapshotButton()->isEnabled());
    // A post with no object at all clears the metrics as well.
    center.post(DebugWindowController::debugMetricsUpdated());
    EXPECT_FALSE(model.liveMetrics());
}

TEST_F(DebugWindow, TheAlertShowsTheRefusalAndItsDismissalClearsIt) {
    controller.showDebugWindow();
    DebugMetricsView* view = debugView();
    view->model().captureSnapshot();
    // A refusal raises an alert titled "Snapshot unavailable" that shows the refusal message.
    ASSERT_NE(view->snapshotAlert(), nullptr);
    EXPECT_EQ(view->snapshotAlert()->windowTitle(), QStringLiteral("Snapshot unavailable"));
    EXPECT_EQ(view->snapshotAlert()->text(), DebugMetricsModel::noMetricsMessage());
    // Rejecting the alert counts as dismissing it.
    view->snapshotAlert()->reject();
    EXPECT_FALSE(view->model().snapshotUnavailableMessage());
    view->model().captureSnapshot();
    EXPECT_TRUE(view->model().snapshotUnavailableMessage()) << "the next refusal shows again";
}

TEST_F(DebugWindow, SlidersWriteTheSettingsAndFollowARestore) {
    controller.showDebugWindow();
    DebugInputMetricsTabView* tab = debugView()->inputTab();
    // Index 0 drives the forward head percent and index 3 the head tilt percent.
    ASSERT_EQ(tab->sliders().size(), 4u);
    DebugSensitivitySlider* forwardHead = tab->sliders()[0];
    // sliderPosition converts a percent to a slider position. setValue fires the same change a
    // drag does, and the setting is written at once.
    forwardHead->slider()->setValue(DebugSensitivitySlider::sliderPosition(35));  // as a drag moves it
    EXPECT_EQ(settings->settings().forwardHeadSensitivityPercent, 35);
    // Positive values carry a plus sign; zero is shown as "0%".
    EXPECT_EQ(forwardHead->model().valueText(), QStringLiteral("+35%"));
    tab->sliders()[3]->slider()->setValue(DebugSensitivitySlider::sliderPosition(-20));
    EXPECT_EQ(settings->settings().headTiltSensitivityPercent, -20);
    // The save count is taken before the reset, to measure what the reset alone writes.
    const int saves = store->saves;

    // The reset writes once. The sliders move to 0 without writing back, so the count rises by
    // exactly one.
    settings->resetToDefaults();
    for (auto* slider : tab->sliders()) {
        EXPECT_EQ(slider->model().valueText(), QStringLiteral("0%"));
        EXPECT_EQ(slider->slider()->value(), DebugSensitivitySlider::sliderPosition(0));
    }
    EXPECT_EQ(store->saves, saves + 1) << "following the restore writes nothing more";
}

// A wheel turn at the middle of `target`, a notch down.
void turnWheelOver(QWidget* target) {
    const QPointF centre = QRectF(target->rect()).center();
    // An angle delta of (0, -120) is one wheel notch toward the user. There is no pixel delta and
    // the direction is not inverted.
    QWheelEvent wheel(centre, target->mapToGlobal(centre), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &wheel);
}

TEST_F(DebugWindow, TheWheelScrollsThePageUnlessTheSliderHasTheFocus) {
    // Built without the controller, straight on the fixture's settings service.
    DebugInputMetricsTabView tab(*settings, {});
    // 260 pixels high is less than the content, so the scroll bar gets a range to move in.
    tab.resize(520, 260);  // shorter than its content: the page scrolls
    tab.show();
    // Activated so that focus behaves as it does in a real window.
    QApplication::setActiveWindow(&tab);
    drainMainQueue();
    ASSERT_GT(tab.verticalScrollBar()->maximum(), 0);
    DebugSensitivitySlider* forwardHead = tab.sliders()[0];
    QSlider* slider = forwardHead->slider();
    const int position = slider->value();

    // Opening the window put the focus on the first control, the slider:
    // that alone does not hand it the wheel.
    turnWheelOver(slider);
    EXPECT_EQ(slider->value(), position);
    EXPECT_EQ(store->saves, 0) << "scrolling past a slider stores nothing";
    EXPECT_GT(tab.verticalScrollBar()->value(), 0) << "the page scrolled instead";

    // A slider the user focused (here by Tab) takes the wheel and stores at once.
    slider->clearFocus();
    slider->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(slider->hasFocus());
    // Kept to show that the page stays still while the focused slider takes the wheel.
    const int scrolled = tab.verticalScrollBar()->value();
    turnWheelOver(slider);
    EXPECT_NE(slider->value(), position);
    EXPECT_EQ(store->saves, 1);
    // A wheel step stores the slider's draft value straight away, without a separate commit.
    EXPECT_EQ(settings->settings().forwardHeadSensitivityPercent, forwardHead->model().draftValue());
    EXPECT_EQ(tab.verticalScrollBar()->value(), scrolled);
}

TEST_F(DebugWindow, LabellingModeOpensTheComparisonWindow) {
    controller.showDebugWindow();
    // Clicking the labelling mode button opens the comparison window through the controller.
    debugView()->inputTab()->labellingModeButton()->click();
    ASSERT_NE(controller.comparisonWindow(), nullptr);
    EXPECT_TRUE(controller.comparisonWindow()->isVisible());
}

// ---- label sheet and comparison over a real lab folder ---------------------------------

// Chooses a segment the way a click does.
void clickSegment(kit::SegmentedControl* control, int index) {
    // These titles are the ones the distance picker lays out. segmentRects computes the geometry
    // from titles and width, so the centres match only if the titles do. Index 0 is the
    // placeholder, then Near, Medium and Far.
    const QStringList titles = {"Choose distance", "Near", "Medium", "Far"};
    const QPointF centre = kit::SegmentedControl::segmentRects(titles, control->width())[std::size_t(index)].center();
    // Only a button release is sent. These tests rely on the release alone to select the segment.
    QMouseEvent release(QEvent::MouseButtonRelease, centre, control->mapToGlobal(centre), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &release);
}

// Fills the sheet through its own controls.
void choose(SnapshotLabelSheet& sheet, PostureLabel label, int angleIndex, int distanceIndex) {
    (label == PostureLabel::slouching ? sheet.slouchingButton() : sheet.notSlouchingButton())->click();
    sheet.anglePicker()->setCurrentIndex(angleIndex);
    clickSegment(sheet.distancePicker(), distanceIndex);
}

// Each context gets a fresh id, metrics with the given compression, an empty sample, the scope and
// a 640×480 frame.
SnapshotCaptureContext contextFor(const QUuid& calibrationId, double verticalCompression) {
    return {QUuid::createUuid(), DebugWindowFixture::metrics(verticalCompression), PostureSample{}, calibrationId,
            DebugWindowFixture::frame()};
}

TEST_F(DebugWindow, SaveNeedsALabelAnAngleAndADistance) {
    SnapshotLabelSheet sheet(contextFor(QUuid::createUuid(), 0.4), controller.windowContext());
    EXPECT_FALSE(sheet.saveButton()->isEnabled());
    EXPECT_EQ(sheet.anglePicker()->currentText(), QStringLiteral("Choose angle"));
    EXPECT_TRUE(sheet.errorText().isEmpty());
    sheet.slouchingButton()->click();
    // Index 1 is the first real angle after the placeholder.
    sheet.anglePicker()->setCurrentIndex(1);
    EXPECT_FALSE(sheet.saveButton()->isEnabled()) << "the distance is still missing";
    // Index 2 is "Medium".
    clickSegment(sheet.distancePicker(), 2);
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    sheet.anglePicker()->setCurrentIndex(0);
    EXPECT_FALSE(sheet.saveButton()->isEnabled()) << "\"Choose angle\" again disables it";
    // A second label click replaces the first choice instead of adding to it.
    sheet.notSlouchingButton()->click();
    EXPECT_EQ(sheet.model().selectedLabel(), PostureLabel::notSlouching);
}

TEST_F(DebugWindow, ASavedCaptureReachesTheLabAndTheOpenComparisonWindow) {
    recordPosts();
    const QUuid scope = QUuid::createUuid();
    calibration->profile = profile(scope);
    // The comparison window is opened before any save, so its later counts can only come from the
    // announcements.
    controller.showComparisonWindow();
    auto* comparison = controller.comparisonWindow()->findChild<SlouchComparisonView*>();
    ASSERT_NE(comparison, nullptr);
    // There is no table while both counts are zero.
    EXPECT_FALSE(comparison->showsTable());
    EXPECT_EQ(comparison->model().headerText(), QStringLiteral("Slouching: 0 | Not Slouching: 0"));

    auto saveOne = [&](PostureLabel label, double verticalCompression, const QString& note) {
        SnapshotLabelSheet sheet(contextFor(scope, verticalCompression), controller.windowContext());
        sheet.show();
        choose(sheet, label, 3, 2);  // "Left 20°", "Medium"
        sheet.noteField()->setText(note);
        sheet.saveButton()->click();
        EXPECT_FALSE(sheet.isVisible()) << "a successful save closes the sheet";
        EXPECT_TRUE(sheet.errorText().isEmpty());
    };
    // One note is a single space and the other is empty, to tell apart a blank note from no note.
    saveOne(PostureLabel::slouching, 0.5, QStringLiteral(" "));
    saveOne(PostureLabel::slouching, 0.7, QString());
    // One aggregates announcement per successful save.
    EXPECT_EQ(count(DebugWindowController::debugLabAggregatesUpdated()), 2);
    EXPECT_EQ(comparison->model().headerText(), QStringLiteral("Slouching: 2 | Not Slouching: 0"));
    EXPECT_TRUE(comparison->showsTable());
    // Values 0.5 and 0.7 give a mean of 0.6 and a spread of 0.1 (the population deviation; the
    // sample deviation would be about 0.141). The range is shown as [min–max] with n=2, all to
    // three decimals.
    EXPECT_EQ(comparison->model().cell(PostureLabel::slouching, QStringLiteral("verticalCompression")),
              (SlouchComparisonModel::Cell{"0.600 \u00B1 0.100", "[0.500\u20130.700] n=2", true}));
    // An empty group shows a dash, n=0, and a false flag.
    EXPECT_EQ(comparison->model().cell(PostureLabel::notSlouching, QStringLiteral("verticalCompression")),
              (SlouchComparisonModel::Cell{"\u2014", "n=0", false}));

    // No label filter, only this scope, which holds exactly the two captures saved above.
    const auto captures = lab->captures(std::nullopt, scope);
    ASSERT_EQ(captures.size(), 2u);
    for (const auto& capture : captures) {
        EXPECT_EQ(capture.cameraAzimuthTag, CameraAzimuthTag::left20);
        // imagePath is relative to the lab folder, and the image file exists on disk.
        EXPECT_TRUE(QFileInfo::exists(QDir(lab->folder()).filePath(capture.imagePath)));
        EXPECT_EQ(capture.note, capture.verticalCompression == 0.5 ? std::optional<QString>(" ") : std::nullopt)
            << "a blank note is kept, an empty one is none";
    }

    // "Refresh" only announces; the view reloads from the announcement.
    comparison->refreshButton()->click();
    // The count reaches 3, but the number of slouching captures stays 2 because nothing new was
    // saved.
    EXPECT_EQ(count(DebugWindowController::debugLabAggregatesUpdated()), 3);
    EXPECT_EQ(comparison->model().slouchingCount(), 2);
    keepRender(controller.comparisonWindow()->grab().toImage(), QStringLiteral("debug_comparison_window"));
}

TEST_F(DebugWindow, AFailedSaveKeepsTheSheetAndItsInputs) {
    recordPosts();
    // Something that is not a folder where the lab wants its folder.
    QFile blocker(lab->folder());
    // Creating a plain file at the folder's path makes the save fail when it needs a folder there.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SnapshotLabelSheet sheet(contextFor(QUuid::createUuid(), 0.4), controller.windowContext());
    sheet.show();
    choose(sheet, PostureLabel::notSlouching, 1, 1);
    // A session tag is typed in, to check that the inputs survive the failure.
    sheet.sessionTagField()->setText(QStringLiteral("diag_1"));
    sheet.saveButton()->click();
    // After a failure the sheet stays open with an error and a still-enabled save button, so the
    // user can try again.
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_FALSE(sheet.errorText().isEmpty());
    EXPECT_TRUE(sheet.saveButton()->isEnabled());
    EXPECT_EQ(sheet.model().sessionTag(), QStringLiteral("diag_1"));
    // A failed save announces nothing.
    EXPECT_EQ(count(DebugWindowController::debugLabAggregatesUpdated()), 0);
    keepRender(sheet.grab().toImage(), QStringLiteral("debug_label_sheet_error"));

    sheet.cancelButton()->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(count(DebugWindowController::debugLabAggregatesUpdated()), 0) << "Cancel announces nothing";
}

// ---- renders ---------------------------------------------------------------------------

TEST_F(DebugWindow, RendersOfTheDebugLabWindow) {
    // A profile is set so the header shows a profile instead of "No calibration profile".
    calibration->profile = profile(QUuid::createUuid());
    controller.showDebugWindow();
    QWidget* window = controller.debugWindow();
    // Taken before any frame arrives.
    QImage empty = window->grab().toImage();
    keepRender(empty, QStringLiteral("debug_input_tab_empty"));
    sendFrame();
    keepRender(window->grab().toImage(), QStringLiteral("debug_input_tab"));
    debugView()->model().setSelectedTab(DebugMetricsModel::DebugTab::derivedMetrics);
    QImage derived = window->grab().toImage();
    keepRender(derived, QStringLiteral("debug_derived_tab"));
    // The empty input tab and the filled derived tab must render differently.
    EXPECT_NE(empty, derived);

    SnapshotLabelSheet sheet(contextFor(QUuid::createUuid(), 0.4), controller.windowContext());
    sheet.show();
    choose(sheet, PostureLabel::slouching, 1, 2);
    keepRender(sheet.grab().toImage(), QStringLiteral("debug_label_sheet"));

    // Nothing was saved, so this render shows the comparison with zero counts.
    controller.showComparisonWindow();
    keepRender(controller.comparisonWindow()->grab().toImage(), QStringLiteral("debug_comparison_empty"));
}

}  // namespace

namespace {

// The leftmost lit column of `text` drawn right-aligned as the tables draw
// their numbers.
int inkStart(const QString& text, const QFont& font) {
    // White text is drawn right-aligned in a 110-pixel box on a 120-pixel black image, leaving a
    // 10-pixel margin on the right.
    QImage image(120, 24, QImage::Format_ARGB32);
    image.fill(Qt::black);
    QPainter painter(&image);
    debugpaint::text(painter, QRectF(0, 0, 110, 24), text, font, Qt::white, Qt::AlignRight | Qt::AlignVCenter);
    painter.end();
    // Scans column by column from the left. The first column holding a pixel with red above 60 is
    // the ink start. An image with no ink returns its width.
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (qRed(image.pixel(x, y)) > 60) return x;
    return image.width();
}

TEST(DebugTableNumbers, KeepTheirWidthWhileTheirDigitsChange) {
    // Statistics and deltas (caption), card values (caption semibold), the
    // comparison's second lines (caption2) and slider percentages.
    const QFont fonts[] = {debugpaint::caption(), debugpaint::caption(QFont::DemiBold), debugpaint::caption2()};
    // Within each group every string has the same shape and only the digits change, so equal-width
    // digits must give the same left ink edge.
    const QStringList shapes[] = {{"0.000", "0.888", "0.417", "5.236"},
                                  {"+0.000", "+0.888", "+0.417", "+5.236"},
                                  {"+10%", "+85%", "+40%", "+95%"}};
    for (const QFont& font : fonts) {
        // Each caption font resolves to the kit's font family, not a fallback.
        EXPECT_EQ(QFontInfo(font).family(), kit::fontFamily());
        for (const QStringList& texts : shapes) {
            // Left edges may differ by a glyph's own side bearing, never by an advance.
            const int first = inkStart(texts[0], font);
            for (const QString& text : texts) EXPECT_NEAR(inkStart(text, font), first, 1) << text.toStdString();
        }
    }
}

}  // namespace
