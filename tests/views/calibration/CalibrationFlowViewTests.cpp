// The flow's widgets over a scripted calibration service: screens, the
// capture screen's life, the window growing to the capture screen, the guide
// geometry, and a render of the capture screen with a real photo as the
// camera frame. Set ALIGNETTA_RENDER_DIR to keep the pictures.
#include "CalibrationFakes.h"
#include "views/calibration/CalibrationFlowView.h"
#include "views/calibration/CameraPreviewView.h"
#include "views/calibration/DetectionStatusLineView.h"
#include "views/kit/Theme.h"

#include "engine/MoveNetDetector.h"
#include "platform/Subjects.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QVBoxLayout>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace alignetta {
namespace {

using testing::FakeFlowEnvironment;
using Screen = CalibrationFlowModel::Screen;
using Presentation = CalibrationFlowModel::Presentation;

// Frames sent by the test; detections answer what the test set.
class TestCamera final : public testing::FrameCamera, public CalibrationCameraAccess {
public:
    // The test camera acts as its own camera service. previewSession returns nullptr, so the
    // capture screen gets no live preview session.
    const CameraServiceProtocol* camera() const override { return this; }
    std::shared_ptr<CaptureSession> previewSession() const override { return nullptr; }
    // Each detection state shares the test's detector and uses the one ManualScheduler for both
    // scheduler slots, so detection work waits for runDue(). The returned unique_ptr owns the
    // state; states only records a plain pointer for later inspection.
    std::unique_ptr<CalibrationFeatureDetectionState> makeFeatureDetection() const override {
        auto state = std::make_unique<CalibrationFeatureDetectionState>(
            CalibrationFeatureDetectionState::Dependencies{detector, scheduler, scheduler});
        states.push_back(state.get());
        return state;
    }

    class Detector final : public PoseDetector {
    public:
        bool isAvailable() const override { return true; }
        // Returns the scripted answer whatever frame arrives.
        std::vector<TrackedJoint> detect(const PixelBuffer&) override { return answer; }
        std::vector<TrackedJoint> answer;
    };

    std::shared_ptr<Detector> detector = std::make_shared<Detector>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    // mutable because makeFeatureDetection is a const override that still has to record each
    // state.
    mutable std::vector<CalibrationFeatureDetectionState*> states;
};

// A top-level window hosting the flow, as the calibration window does.
struct Window {
    // Zero margins let the flow fill the host. The 480 x 400 starting size is the baseline the
    // growth tests compare against.
    explicit Window(Presentation presentation = Presentation::window) {
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(0, 0, 0, 0);
        flow = new CalibrationFlowView(env, &camera, presentation, {}, &host);
        layout->addWidget(flow);
        host.resize(480, 400);
    }
    // Processing events lets show, layout and resize take effect before the test asserts on
    // geometry.
    void show() {
        host.show();
        QApplication::processEvents();
    }
    QImage grab() {
        QApplication::processEvents();
        return host.grab().toImage();
    }

    FakeFlowEnvironment env;
    TestCamera camera;
    QWidget host;
    CalibrationFlowView* flow = nullptr;
};

// Writes name.png into ALIGNETTA_RENDER_DIR only when that variable is set; otherwise it does
// nothing.
void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

using testing::buttonTitled;

// For a 400 x 220 area the guide is half the width wide and 143 high, centred at (200, 110). The
// dot is a 6 x 6 square on the same centre, so its corner is 200 - 3, 110 - 3.
TEST(LandmarkOverlay, GuideGeometryIn400x220) {
    const auto g = CalibrationGuideGeometry::compute(QSizeF(400, 220));
    EXPECT_DOUBLE_EQ(g.guide.width(), 200);
    EXPECT_DOUBLE_EQ(g.guide.height(), 143);
    EXPECT_EQ(g.guide.center(), QPointF(200, 110));
    EXPECT_EQ(g.dot, QRectF(197, 107, 6, 6));
}

TEST(CameraPreview, AspectFillCropsAndTheSameSessionKeepsItsSubscription) {
    // Aspect fill scales by the larger ratio, max(432/640, 220/480) = 0.675, giving 432 x 324
    // centred at y = (220 - 324) / 2 = -52. Aspect fit scales by the smaller ratio, min(400/640,
    // 400/480) = 0.625, giving 400 x 300 at y = 50.
    EXPECT_EQ(videoRect(QSizeF(640, 480), QSizeF(432, 220), VideoGravity::resizeAspectFill), QRectF(0, -52, 432, 324));
    EXPECT_EQ(videoRect(QSizeF(640, 480), QSizeF(400, 400), VideoGravity::resizeAspect), QRectF(0, 50, 400, 300));

    CameraPreviewView view;
    view.show();
    auto session = std::make_shared<CaptureSession>();
    // Reconfiguring with the same session only changes the gravity and keeps one subscription. A
    // new session raises the count to 2.
    view.configure(session, VideoGravity::resizeAspectFill);
    view.configure(session, VideoGravity::resizeAspect);
    EXPECT_EQ(view.subscriptionCount(), 1);
    EXPECT_EQ(view.gravity(), VideoGravity::resizeAspect);
    view.configure(std::make_shared<CaptureSession>(), VideoGravity::resizeAspectFill);
    EXPECT_EQ(view.subscriptionCount(), 2);
}

// The camera decodes frames for a preview only while it is on screen.
TEST(CameraPreview, WantsFramesOnlyWhileShown) {
    CameraPreviewView view;
    auto session = std::make_shared<CaptureSession>();
    view.configure(session, VideoGravity::resizeAspectFill);
    // Configuring alone does not subscribe or create frame demand; showing does, hiding removes
    // both, and showing again restores the demand.
    EXPECT_FALSE(view.isSubscribed()) << "configured before it is shown";
    EXPECT_TRUE(session->frameDemand()->isEmpty());
    view.show();
    EXPECT_TRUE(view.isSubscribed());
    EXPECT_FALSE(session->frameDemand()->isEmpty());
    view.hide();
    EXPECT_FALSE(view.isSubscribed());
    EXPECT_TRUE(session->frameDemand()->isEmpty());
    view.show();
    EXPECT_FALSE(session->frameDemand()->isEmpty()) << "shown again";
}

// The Start button switches to the capture screen, whose feature detection is already running. A
// progress state must reuse the same capture widget rather than rebuild it: 9.2 of 10 gives "1s"
// and 0.92.
TEST(CalibrationFlowView, ScreensFollowTheServiceAndTheCaptureScreenLivesThroughProgress) {
    Window w;
    w.show();
    EXPECT_EQ(w.flow->shownScreen(), Screen::intro);
    ASSERT_TRUE(buttonTitled(w.flow, "Start Calibration"));
    buttonTitled(w.flow, "Start Calibration")->click();
    QApplication::processEvents();
    ASSERT_EQ(w.flow->shownScreen(), Screen::capture);
    auto* capture = qobject_cast<CalibrationCaptureView*>(w.flow->screenWidget());
    ASSERT_TRUE(capture);
    ASSERT_TRUE(capture->featureDetection());
    EXPECT_TRUE(capture->featureDetection()->isRunning());

    w.env.calibration.states.send(CalibrationState::capturing(9.2, 10, 40));
    EXPECT_EQ(w.flow->screenWidget(), capture) << "progress redraws the same screen";
    EXPECT_EQ(capture->ring()->remainingText(), "1s");
    EXPECT_NEAR(capture->ring()->progress(), 0.92, 1e-9);

    // The detection feeds the status line.
    TrackedJoint nose;
    // One nose joint at 0.9 comes back for the sent frame once runDue() runs the scheduled work,
    // so the status line then holds one landmark.
    nose.confidence = 0.9;
    w.camera.detector->answer = {nose};
    w.camera.frames.send(PixelBuffer::create(4, 4));
    w.camera.scheduler->runDue();
    EXPECT_EQ(capture->statusLine()->landmarks().size(), 1u);

    // The last detection state made belongs to the current capture screen. Once the ready state
    // replaces that screen, its detection must no longer run.
    auto* detection = w.camera.states.back();
    w.env.calibration.becomeReady();
    QApplication::processEvents();
    EXPECT_EQ(w.flow->shownScreen(), Screen::success);
    EXPECT_FALSE(detection->isRunning()) << "the capture screen stopped its detection when it went";
    ASSERT_TRUE(buttonTitled(w.flow, "Done"));
}

// The capture is started through the service, not the button. The host must grow past its 400
// starting height until the Cancel button's bottom sits at least padding inside the host's bottom
// edge, without narrowing below 480.
TEST(CalibrationFlowView, WindowGrowsToTheCaptureScreenSoCancelIsVisible) {
    Window w;
    w.show();
    EXPECT_GE(w.host.height(), 400);
    w.env.calibration.startCalibration();
    QApplication::processEvents();
    QAbstractButton* cancel = buttonTitled(w.flow, "Cancel");
    ASSERT_TRUE(cancel);
    const QRect inHost(cancel->mapTo(&w.host, QPoint(0, 0)), cancel->size());
    EXPECT_GT(w.host.height(), 400);
    EXPECT_LE(inHost.bottom(), w.host.height() - CalibrationFlowView::padding);
    EXPECT_GE(w.host.width(), 480);

    // In the window presentation Cancel returns to the intro and the host stays visible.
    cancel->click();
    QApplication::processEvents();
    EXPECT_EQ(w.flow->shownScreen(), Screen::intro) << "the window stays open on the introduction";
    EXPECT_TRUE(w.host.isVisible());
}

// After success the host shrinks from the capture height to max(minimumHeight, heightForWidth).
// The Done button's bottom then sits exactly padding above the host's bottom edge.
TEST(CalibrationFlowView, EachScreenGetsItsOwnHeightAfterTheCapture) {
    Window w;
    w.show();
    w.env.calibration.startCalibration();
    QApplication::processEvents();
    const int captureHeight = w.host.height();
    w.env.calibration.becomeReady();
    QApplication::processEvents();
    ASSERT_EQ(w.flow->shownScreen(), Screen::success);
    EXPECT_LT(w.host.height(), captureHeight) << "the capture screen's height is given back";
    EXPECT_EQ(w.host.height(), std::max(w.host.minimumHeight(), w.host.heightForWidth(w.host.width())));
    QAbstractButton* done = buttonTitled(w.flow, "Done");
    ASSERT_TRUE(done);
    EXPECT_EQ(done->mapTo(&w.host, QPoint(0, done->height())).y(), w.host.height() - CalibrationFlowView::padding);
}

// Without a loadable pose model the introduction says so and does not start
// a capture that would wait for ever; a capture screen already shown puts the
// notice where the status line would blame the user.
TEST(CalibrationFlowView, MissingPoseModelIsNamedOnTheIntroductionAndTheCaptureScreen) {
    // modelMissing is set before showing, so the intro builds with the notice visible, naming the
    // preparation script, and with Start Calibration disabled.
    Window w;
    w.env.modelMissing = true;
    w.show();
    auto* notice = w.flow->screenWidget()->findChild<QLabel*>(QStringLiteral("poseModelNotice"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_TRUE(notice->text().contains("bash scripts/prepare-models.sh"));
    EXPECT_FALSE(buttonTitled(w.flow, "Start Calibration")->isEnabled());
    keep(w.grab(), "calibration_intro_pose_model_missing");

    // A capture started elsewhere (the service was already capturing).
    w.env.calibration.states.send(CalibrationState::capturing(0, 10, 0));
    QApplication::processEvents();
    auto* capture = qobject_cast<CalibrationCaptureView*>(w.flow->screenWidget());
    ASSERT_TRUE(capture);
    EXPECT_TRUE(capture->poseModelNotice()->isVisible());
    EXPECT_FALSE(capture->statusLine()->isVisible());
    QAbstractButton* cancel = buttonTitled(w.flow, "Cancel");
    EXPECT_LE(cancel->mapTo(&w.host, QPoint(0, cancel->height())).y(), w.host.height() - CalibrationFlowView::padding);
    keep(w.grab(), "calibration_capture_pose_model_missing");

    // The answer changes (a fresh check): the status line comes back.
    w.env.modelMissing = false;
    // refresh() re-reads modelMissing, so the status line returns and the notice hides on the same
    // capture widget.
    w.flow->refresh();
    EXPECT_FALSE(capture->poseModelNotice()->isVisible());
    EXPECT_TRUE(capture->statusLine()->isVisible());
}

// The countdown is caption 2 in the kit family: every count keeps one width.
TEST(CalibrationProgressRing, CountdownUsesTabularDigits) {
    // The countdown font takes the caption2 pixel size. Every single-digit count must measure the
    // same width as "1s", so the text does not jitter as it counts down.
    const QFont font = CalibrationProgressRing::remainingFont();
    EXPECT_EQ(font.pixelSize(), kit::textStyleSpec(kit::TextStyle::caption2).pixelSize);
    const QFontMetricsF metrics(font);
    const qreal one = metrics.horizontalAdvance(QStringLiteral("1s"));
    for (int seconds = 0; seconds <= 9; ++seconds)
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QStringLiteral("%1s").arg(seconds)), one) << seconds;
}

// Cancel on the failure screen hides the host and logs showingCalibration=0. With pending set,
// Done hides the host and, from the save onward, logs the save, the session start, clearing
// pending and showing the menu popover.
TEST(CalibrationFlowView, FailureCancelAndDoneCloseTheirWindow) {
    Window failing;
    failing.env.calibration.states.send(CalibrationState::failed(CalibrationError::lowConfidence(0.2, {"Left Ear"})));
    failing.show();
    ASSERT_EQ(failing.flow->shownScreen(), Screen::failure);
    keep(failing.grab(), "calibration_failure");
    buttonTitled(failing.flow, "Cancel")->click();
    EXPECT_FALSE(failing.host.isVisible());
    EXPECT_TRUE(failing.env.log.contains("showingCalibration=0"));

    Window done;
    done.env.pending = true;
    done.show();
    keep(done.grab(), "calibration_intro_pending");
    done.env.calibration.becomeReady();
    QApplication::processEvents();
    keep(done.grab(), "calibration_success");
    buttonTitled(done.flow, "Done")->click();
    EXPECT_FALSE(done.host.isVisible());
    EXPECT_EQ(done.env.log.mid(done.env.log.indexOf("calibration.save")),
              (QStringList{"calibration.save", "session.start", "pending=0", "showingMenuPopover=1"}));
}

TEST(CalibrationFlowView, CaptureScreenWithThePhotoAndTheStatusLine) {
    // ALIGNETTA_IMAGEIO_IMAGES gives the image directory; the test skips rather than fails when
    // the photo cannot be read.
    const cv::Mat photo = cv::imread(std::string(ALIGNETTA_IMAGEIO_IMAGES) + "/astronaut.png", cv::IMREAD_COLOR);
    if (photo.empty()) GTEST_SKIP() << "astronaut.png missing (install python3-imageio)";
    // The photo as a 640 x 480 camera frame, centred on black.
    PixelBuffer frame = PixelBuffer::create(640, 480);
    cv::Mat target = frame.mat();
    // Fills the frame with opaque black in BGRA order. The photo is copied in horizontally centred
    // at x = (640 - width) / 2, from the top, with at most 480 rows, converted from BGR to BGRA.
    target.setTo(cv::Scalar(0, 0, 0, 255));
    cv::Mat region = target(cv::Rect((640 - photo.cols) / 2, 0, photo.cols, std::min(480, photo.rows)));
    cv::cvtColor(photo(cv::Rect(0, 0, photo.cols, std::min(480, photo.rows))), region, cv::COLOR_BGR2BGRA);

    Window w;
    MoveNetThunderDetector thunder;
    // Runs the real detector once on the frame and scripts its result as the test detector's
    // answer. The landmark checks at the end run only when that detector is available.
    w.camera.detector->answer = thunder.detect(frame);
    w.show();
    w.env.calibration.states.send(CalibrationState::capturing(3.4, 10, 20));
    QApplication::processEvents();
    auto* capture = qobject_cast<CalibrationCaptureView*>(w.flow->screenWidget());
    ASSERT_TRUE(capture);
    // The QImage wraps the frame's bytes with the frame's row stride rather than copying, and
    // frame stays alive for the rest of the test.
    const QImage image(frame.data(), 640, 480, static_cast<qsizetype>(frame.bytesPerRow()), QImage::Format_RGB32);
    capture->preview()->showFrame(image);
    w.camera.frames.send(frame);
    w.camera.scheduler->runDue();
    const QImage shot = w.grab();
    keep(shot, "calibration_capture_astronaut");
    if (thunder.isAvailable()) {
        EXPECT_FALSE(capture->statusLine()->landmarks().empty());
        EXPECT_EQ(capture->statusLine()->status().text, "All features detected");
    }
    // The picture fills the rounded camera block: its middle is not black.
    const QPoint middle = capture->preview()->mapTo(&w.host, capture->preview()->rect().center());
    EXPECT_NE(shot.pixelColor(middle), QColor(Qt::black));
}

}  // namespace
}  // namespace alignetta
