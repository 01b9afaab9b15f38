// The Live View page's widgets over a fake environment: the layout rule, the
// camera card for each session state, the debug lab button and the privacy
// note below it, the calibration sheet (opened by a request, closed through
// the flow's Cancel by Escape), and renders of the page with the astronaut
// photo as the camera frame. Set ALIGNETTA_RENDER_DIR to keep the pictures.
#include "views/live/LiveAnalysisTabView.h"

#include "LiveFakes.h"
#include "engine/PoseModelNotice.h"
#include "views/calibration/CalibrationFlowView.h"
#include "views/calibration/CameraPreviewView.h"
#include "views/calibration/DetectionStatusLineView.h"
#include "views/kit/PlateButton.h"
#include "views/live/LiveCards.h"
#include "views/live/LiveLandmarkOverlay.h"
#include "views/live/ScoreCardStrip.h"

#include "support/FakeSessionService.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace alignetta {
namespace {


// Each row gives a page size and the measures compute must return. Below 720 wide is compact, with
// 12 padding and 10 spacing instead of 22 and 12. Every expected preview width is 1.62 times its
// height (240 gives 388.8). The heights follow the page height between a floor of 180 and a
// ceiling of 324, or 240 when compact.
TEST(LiveViewLayout, CompactAndRegularMeasures) {
    struct Case {
        QSizeF size;
        bool compact;
        qreal previewHeight, previewWidth, contentWidth, padding, spacing;
    };
    // contentWidth is the width less both paddings (1000 − 44 = 956), capped at 960; the 640 row
    // expects 620 rather than 640 − 24 = 616, so the field does not drop below 620.
    const Case cases[] = {
        {{1000, 800}, false, 240, 388.8, 956, 22, 12},
        {{1400, 1200}, false, 324, 524.88, 960, 22, 12},
        {{700, 500}, true, 180, 291.6, 676, 12, 10},
        {{719, 1000}, true, 240, 388.8, 695, 12, 10},   // compact caps the preview at 240
        {{720, 1000}, false, 300, 486, 676, 22, 12},    // exactly 720 is regular
        {{3000, 2000}, false, 324, 524.88, 960, 22, 12},
        {{640, 300}, true, 180, 291.6, 620, 12, 10},    // never below 180 high
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 x %2").arg(c.size.width()).arg(c.size.height()).toStdString());
        const LiveViewLayout layout = LiveViewLayout::compute(c.size);
        EXPECT_EQ(layout.compact, c.compact);
        EXPECT_DOUBLE_EQ(layout.previewHeight, c.previewHeight);
        // previewWidth gets a tolerance, since a product such as 324 × 1.62 need not land exactly
        // on 524.88 in binary.
        EXPECT_NEAR(layout.previewWidth, c.previewWidth, 1e-9);
        EXPECT_DOUBLE_EQ(layout.contentWidth, c.contentWidth);
        EXPECT_DOUBLE_EQ(layout.horizontalPadding, c.padding);
        EXPECT_DOUBLE_EQ(layout.columnSpacing, c.spacing);
    }
    // The content width is an upper limit: 640 wide leaves a 616 column.
    EXPECT_DOUBLE_EQ(LiveViewLayout::compute({640, 600}).columnWidth(640), 616);
    // At 3000 wide the 960 cap wins over 3000 − 44.
    EXPECT_DOUBLE_EQ(LiveViewLayout::compute({3000, 600}).columnWidth(3000), 960);
}

using testing::FakeLiveEnvironment;
using testing::runMainQueue;

// Saves the image as name.png in ALIGNETTA_RENDER_DIR; with the variable unset nothing is written,
// so ordinary runs leave no files.
void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// env is a non-owning pointer into the environment the page owns after SetUp, and it is valid only
// while page is alive.
struct PageTest : ::testing::Test {
    FakeLiveEnvironment* env = nullptr;
    std::unique_ptr<LiveAnalysisTabView> page;

    void SetUp() override {
        auto environment = std::make_unique<FakeLiveEnvironment>();
        env = environment.get();
        // The raw pointer is taken before the move, since the unique_ptr is empty afterwards.
        page = std::make_unique<LiveAnalysisTabView>(std::move(environment));
        page->resize(840, 700);
        // Shown and drained so the page has laid itself out and taken the initial state before
        // each test begins.
        page->show();
        runMainQueue();
    }
    // Destroys the page, and the environment with it; env must not be used after this.
    void TearDown() override { page.reset(); }

    // Sends one snapshot with the given strain, fixed scores and five joints at confidence 0.8,
    // then drains the queue so the page has shown it; with these joints the status line reads "All
    // features detected".
    void sendSnapshot(int strain) {
        LiveAnalysisSnapshot snap;
        snap.timestamp = QDateTime::currentDateTimeUtc();
        snap.sample.postureStrain = strain;
        snap.sample.estimatedNeckLoadLbs = 24;
        snap.activeForwardHeadScore = 35;
        snap.activeBodyLeanScore = 18;
        for (auto [kind, x, y] : {std::tuple{TrackedJoint::Kind::nose, 0.5, 0.62},
                                  {TrackedJoint::Kind::leftEar, 0.58, 0.64},
                                  {TrackedJoint::Kind::rightEar, 0.42, 0.64},
                                  {TrackedJoint::Kind::leftShoulder, 0.7, 0.3},
                                  {TrackedJoint::Kind::rightShoulder, 0.3, 0.3}}) {
            TrackedJoint joint;
            joint.kind = kind;
            joint.x = x;
            joint.y = y;
            joint.confidence = 0.8;
            snap.landmarks.push_back(joint);
        }
        env->session.snapshots.send(snap);
        runMainQueue();
    }
};

// Without a snapshot the placeholder card shows even for a paused session. Its message depends on
// calibration, and the button reads Stop for the paused session. Recalibrate is disabled only in
// the uncalibrated case, with a matching tooltip.
TEST_F(PageTest, PlaceholderCardForEachStateWithoutFrames) {
    struct Case {
        SessionState state;
        QString message;
        QString control;
        bool recalibrateEnabled;
    };
    const Case cases[] = {
        {SessionState::uncalibrated(), StartSessionPreviewCard::initialCalibrationText, "Start", false},
        {SessionState::idle(), StartSessionPreviewCard::waitingText, "Start", true},
        {SessionState::paused(Session{}), StartSessionPreviewCard::waitingText, "Stop", true},
    };
    for (const Case& c : cases) {
        env->setState(c.state);
        runMainQueue();
        SCOPED_TRACE(c.control.toStdString());
        EXPECT_TRUE(page->placeholderCard()->isVisible());
        EXPECT_FALSE(page->liveCard()->isVisible());
        EXPECT_EQ(page->placeholderCard()->shownMessage(), c.message);
        auto* controls = page->placeholderCard()->controls();
        EXPECT_EQ(controls->startStopButton()->text(), c.control);
        EXPECT_EQ(controls->recalibrateButton()->isEnabled(), c.recalibrateEnabled);
        EXPECT_EQ(controls->recalibrateButton()->toolTip(),
                  c.recalibrateEnabled ? "Recalibrate" : "Recalibration unavailable");
    }
    // Stop on the placeholder card while paused ends the session.
    page->placeholderCard()->controls()->startStopButton()->click();
    EXPECT_EQ(env->session.stops, 1);
}

// The live card appears with the first snapshot, sized to the layout's preview rounded to whole
// pixels, and gives way to the placeholder once the session is idle.
TEST_F(PageTest, TheFirstSnapshotBringsTheLiveCardAndAStopLeavesThePlaceholder) {
    env->setState(SessionState::active(Session{}));
    runMainQueue();
    sendSnapshot(42);
    EXPECT_TRUE(page->liveCard()->isVisible());
    EXPECT_FALSE(page->placeholderCard()->isVisible());
    EXPECT_EQ(page->liveCard()->controls()->startStopButton()->text(), "Stop");
    EXPECT_EQ(page->statusLine()->status().text, "All features detected");
    EXPECT_EQ(page->liveCard()->size(), QSize(int(std::round(page->layout().previewWidth)),
                                              int(std::round(page->layout().previewHeight))));
    env->setState(SessionState::idle());
    runMainQueue();
    EXPECT_FALSE(page->liveCard()->isVisible());
    EXPECT_TRUE(page->placeholderCard()->isVisible());
}

// Without the debugging tool, the lab button and the landmark overlay are hidden and the privacy
// note sits columnSpacing + 2 pixels under the score cards. QRect::bottom() is the last row inside
// the rectangle, hence the − 1.
TEST_F(PageTest, DebugLabButtonOnlyForTheDebuggingToolWithTheNoteRightBelowIt) {
    env->setState(SessionState::active(Session{}));
    sendSnapshot(30);
    EXPECT_FALSE(page->debugLabButton()->isVisible());
    EXPECT_FALSE(page->liveCard()->landmarkOverlay()->isVisible());
    const int gap = page->privacyFooter()->y() - page->scoreCards()->geometry().bottom() - 1;
    EXPECT_EQ(gap, int(page->layout().columnSpacing) + 2);

    // The page updates from the changed signal without a queue turn. The button then sits just
    // above the note, exactly columnSpacing away, and clicking it reaches showDebugWindow.
    env->setDebugTool(true);
    EXPECT_TRUE(page->debugLabButton()->isVisible());
    EXPECT_TRUE(page->liveCard()->landmarkOverlay()->isVisible());
    EXPECT_EQ(page->privacyFooter()->y() - page->debugLabButton()->geometry().bottom() - 1,
              int(page->layout().columnSpacing));
    page->debugLabButton()->click();
    EXPECT_EQ(env->debugWindowOpens, 1);
}

// The caption must fall strictly between the placeholder's bottom edge and the status line.
TEST_F(PageTest, RefusedStartShowsItsSentenceUnderTheCameraCard) {
    env->setState(SessionState::idle());
    env->session.onStart = [] { throw SessionServiceFailure(SessionServiceError::cameraUnavailable); };
    page->placeholderCard()->controls()->startStopButton()->click();
    runMainQueue();
    ASSERT_TRUE(page->startCaption()->isVisible());
    EXPECT_EQ(page->startCaption()->text(),
              "The camera could not be started. Check that it is connected and not in use by another app.");
    EXPECT_GT(page->startCaption()->y(), page->placeholderCard()->geometry().bottom());
    EXPECT_LT(page->startCaption()->geometry().bottom(), page->statusLine()->y());
}

// A start refused for a missing calibration opens a window-modal sheet of at least 480 × 420 with
// the flow embedded. It also sets the pending start and clears the request on the next turn.
TEST_F(PageTest, StartWithoutCalibrationOpensTheSheetOnceAndEscapeGoesThroughCancel) {
    env->setState(SessionState::uncalibrated());
    env->session.onStart = [] { throw SessionServiceFailure(SessionServiceError::noActiveCalibration); };
    page->placeholderCard()->controls()->startStopButton()->click();
    runMainQueue();
    // ASSERT, because the sheet pointer is used below.
    ASSERT_TRUE(page->calibrationSheet());
    LiveCalibrationSheet* sheet = page->calibrationSheet();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_GE(sheet->width(), 480);
    EXPECT_GE(sheet->height(), 420);
    EXPECT_EQ(sheet->flow()->model().presentation(), CalibrationFlowModel::Presentation::embedded);
    EXPECT_TRUE(env->flow.pending);
    EXPECT_FALSE(env->requestID) << "the request was cleared on the next turn";
    keep(sheet->grab().toImage(), QStringLiteral("live_calibration_sheet"));

    // Start the capture, then press Escape: the capture is cancelled, the
    // pending start dropped, and the sheet closes.
    testing::buttonTitled(sheet->flow(), "Start Calibration")->click();
    runMainQueue();
    ASSERT_EQ(sheet->flow()->shownScreen(), CalibrationFlowModel::Screen::capture);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent hands the key press straight to the sheet rather than queueing it; the drain
    // afterwards lets the close finish.
    QApplication::sendEvent(sheet, &escape);
    runMainQueue();
    EXPECT_FALSE(page->calibrationSheet());
    EXPECT_FALSE(env->flow.pending);
    EXPECT_EQ(env->flow.calibration.state().kind, CalibrationState::Kind::idle);
    EXPECT_FALSE(page->model().showingLiveCalibration());
}

// Opened through Recalibrate, so no start is pending. becomeReady moves the scripted calibration
// on, letting the flow reach Done. Done then saves the calibration and closes the sheet.
TEST_F(PageTest, DoneInTheSheetClosesIt) {
    env->setState(SessionState::idle());
    page->placeholderCard()->controls()->recalibrateButton()->click();
    runMainQueue();
    ASSERT_TRUE(page->calibrationSheet());
    LiveCalibrationSheet* sheet = page->calibrationSheet();
    testing::buttonTitled(sheet->flow(), "Start Calibration")->click();
    env->flow.calibration.becomeReady();
    runMainQueue();
    // ASSERT, since the click below would dereference a null button.
    ASSERT_TRUE(testing::buttonTitled(sheet->flow(), "Done"));
    testing::buttonTitled(sheet->flow(), "Done")->click();
    runMainQueue();
    EXPECT_FALSE(page->calibrationSheet());
    EXPECT_TRUE(env->flow.log.contains("calibration.save"));
}

// The sheet is as tall as each screen needs, at least its minimum: the
// capture screen keeps Cancel in view, the success screen gives the extra
// height back instead of leaving a band above "Done".
TEST_F(PageTest, TheSheetFitsEachScreen) {
    env->setState(SessionState::idle());
    page->placeholderCard()->controls()->recalibrateButton()->click();
    runMainQueue();
    ASSERT_TRUE(page->calibrationSheet());
    LiveCalibrationSheet* sheet = page->calibrationSheet();
    // Gives the y just below the button's bottom edge, in sheet coordinates, or -1 when no button
    // has that title, so the comparison fails instead of crashing.
    const auto bottomOf = [sheet](const char* title) {
        QAbstractButton* button = testing::buttonTitled(sheet->flow(), title);
        return button ? button->mapTo(sheet, QPoint(0, button->height())).y() : -1;
    };
    testing::buttonTitled(sheet->flow(), "Start Calibration")->click();
    runMainQueue();
    ASSERT_EQ(sheet->flow()->shownScreen(), CalibrationFlowModel::Screen::capture);
    // Kept to show that the success screen gives height back.
    const int captureHeight = sheet->height();
    EXPECT_GT(captureHeight, LiveCalibrationSheet::minimumSheetSize.height());
    EXPECT_EQ(bottomOf("Cancel"), captureHeight - CalibrationFlowView::padding) << "Cancel whole, at the bottom";
    keep(sheet->grab().toImage(), QStringLiteral("live_calibration_sheet_capture"));

    env->flow.calibration.becomeReady();
    runMainQueue();
    ASSERT_EQ(sheet->flow()->shownScreen(), CalibrationFlowModel::Screen::success);
    EXPECT_LT(sheet->height(), captureHeight);
    // The success height is the sheet's preferred height for its width, but not under the minimum
    // size.
    EXPECT_EQ(sheet->height(), std::max(LiveCalibrationSheet::minimumSheetSize.height(),
                                        sheet->heightForWidth(sheet->width())));
    EXPECT_EQ(bottomOf("Done"), sheet->height() - CalibrationFlowView::padding);
    keep(sheet->grab().toImage(), QStringLiteral("live_calibration_sheet_success"));
}

// Without a loadable pose model the page says so under the camera card before
// anyone presses Start, and a refused start keeps saying why.
TEST_F(PageTest, MissingPoseModelIsNamedUnderTheCameraCard) {
    env->setState(SessionState::idle());
    runMainQueue();
    EXPECT_FALSE(page->startCaption()->isVisible());
    // modelMissing is a plain field, so changed is emitted by hand to make the page read it again.
    env->flow.modelMissing = true;
    emit env->changed();
    runMainQueue();
    ASSERT_TRUE(page->startCaption()->isVisible());
    EXPECT_EQ(page->startCaption()->text(), poseModelMissingText());

    // A start refused for an unavailable pose model keeps the same caption, and no session runs.
    env->session.onStart = [] { throw SessionServiceFailure(SessionServiceError::poseModelUnavailable); };
    page->placeholderCard()->controls()->startStopButton()->click();
    runMainQueue();
    EXPECT_EQ(page->startCaption()->text(), poseModelMissingText());
    EXPECT_FALSE(page->model().isSessionRunning());
    // 687 wide is under the 720 threshold, so this render uses the compact layout.
    page->resize(687, 640);
    runMainQueue();
    keep(page->grab().toImage(), QStringLiteral("live_page_pose_model_missing"));
}

// Renders the page with a real picture in the live card, in both layouts and as the placeholder;
// the only checks are the layout flag and that the card's centre is lit.
TEST_F(PageTest, RendersWithThePhotoAsTheCameraFrame) {
    const QImage photo(QString::fromUtf8(ALIGNETTA_IMAGEIO_IMAGES) + QStringLiteral("/astronaut.png"));
    if (photo.isNull()) GTEST_SKIP() << "astronaut.png missing (install python3-imageio)";
    // The photo is drawn top-aligned and centred across a black 640 × 480 frame.
    QImage frame(640, 480, QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::black);
    {
        QPainter painter(&frame);
        painter.drawImage(QPointF((640 - photo.width()) / 2.0, 0), photo);
    }
    env->setState(SessionState::active(Session{}));
    env->setDebugTool(true);
    // Five snapshots give the strain history several points; the frame goes to the preview once
    // the live card exists.
    for (int strain : {20, 35, 48, 62, 57}) sendSnapshot(strain);
    page->liveCard()->preview()->showFrame(frame);

    struct Size {
        QSize size;
        bool compact;
        const char* name;
    };
    // 687 is the page's width in a detail window at its smallest.
    for (const Size& s : {Size{{687, 640}, true, "live_page_compact"}, Size{{1100, 860}, false, "live_page_regular"}}) {
        page->resize(s.size);
        runMainQueue();
        EXPECT_EQ(page->layout().compact, s.compact) << s.name;
        const QImage shot = page->grab().toImage();
        keep(shot, s.name);
        // The picture fills the card: its middle is neither black nor the page.
        const QPoint middle = page->liveCard()->mapTo(page.get(), page->liveCard()->rect().center());
        const QColor centre = shot.pixelColor(middle);
        EXPECT_GT(centre.red() + centre.green() + centre.blue(), 60) << s.name;
    }
    // The placeholder, with the initial-calibration sentence.
    env->setState(SessionState::uncalibrated());
    env->setDebugTool(false);
    page->resize(687, 640);
    runMainQueue();
    keep(page->grab().toImage(), QStringLiteral("live_page_uncalibrated"));
}

}  // namespace
}  // namespace alignetta
