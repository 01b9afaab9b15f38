// The calibration flow from end to end with real parts: the camera service on
// a photo of a person, the calibration service with the prepared MoveNet
// model, the session service and a store on a temporary file. The test
// presses the flow's buttons as a user would and waits in real time.
#include "CalibrationFakes.h"
#include "RealServices.h"
#include "platform/Paths.h"
#include "support/TestMain.h"
#include "views/calibration/CalibrationFlowView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>

namespace alignetta {
namespace {

// The flow's environment over the real services, with the request flags
// kept here.
class ServicesEnvironment final : public CalibrationFlowEnvironment, public CalibrationCameraAccess {
public:
    ServicesEnvironment(std::shared_ptr<CameraService> camera, std::shared_ptr<CalibrationService> calibration,
                        std::shared_ptr<SessionService> session)
        : camera_(std::move(camera)), calibration_(std::move(calibration)), session_(std::move(session)) {}

    CalibrationServiceProtocol& calibrationService() override { return *calibration_; }
    bool startSession() override {
        try {
            session_->startSession();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    bool pendingSessionStartAfterCalibration() const override { return pending; }
    void setPendingSessionStartAfterCalibration(bool value) override { pending = value; }
    void setShowingCalibration(bool) override {}
    void setShowingMenuPopover(bool value) override { menuPopoverRequested = value; }
    const CameraServiceProtocol* camera() const override { return camera_.get(); }
    std::shared_ptr<CaptureSession> previewSession() const override { return camera_->captureSession(); }

    bool pending = false;
    bool menuPopoverRequested = false;

private:
    std::shared_ptr<CameraService> camera_;
    std::shared_ptr<CalibrationService> calibration_;
    std::shared_ptr<SessionService> session_;
};

using testing::buttonTitled;

TEST(CalibrationEndToEnd, StartAskedForACalibrationThenDoneSavesItAndStartsTheSession) {
    const std::string photo = testing::astronautPhoto();
    if (photo.empty()) GTEST_SKIP() << "astronaut.png missing (install python3-imageio)";
    ASSERT_TRUE(std::filesystem::exists((paths::modelsDirectory() + "/movenet_thunder.onnx").toStdString()))
        << "run scripts/prepare-models.sh";

    testing::RealServices services(photo);
    const auto& store = services.store;
    const auto& session = services.session;
    ServicesEnvironment environment(services.camera, services.calibration, session);

    // Start without a calibration is refused, which asks for one.
    try {
        session->startSession();
        FAIL() << "a session started without a calibration";
    } catch (const SessionServiceFailure& failure) {
        ASSERT_EQ(failure.error(), SessionServiceError::noActiveCalibration);
        environment.pending = true;
    }

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* flow = new CalibrationFlowView(environment, &environment, CalibrationFlowModel::Presentation::window, {},
                                         &window);
    layout->addWidget(flow);
    window.show();
    QApplication::processEvents();
    ASSERT_TRUE(buttonTitled(flow, "Start Calibration"));
    buttonTitled(flow, "Start Calibration")->click();
    ASSERT_EQ(flow->shownScreen(), CalibrationFlowModel::Screen::capture);

    // The capture screen's own detection sees the astronaut.
    auto* capture = qobject_cast<CalibrationCaptureView*>(flow->screenWidget());
    ASSERT_TRUE(capture);
    EXPECT_TRUE(test::processEventsUntil([&] { return !capture->featureDetection()->landmarks().empty(); }, 10000));

    ASSERT_TRUE(test::processEventsUntil(
        [&] { return flow->shownScreen() != CalibrationFlowModel::Screen::capture; }, 40000))
        << "the capture never ended";
    ASSERT_EQ(flow->shownScreen(), CalibrationFlowModel::Screen::success);
    ASSERT_TRUE(buttonTitled(flow, "Done"));
    buttonTitled(flow, "Done")->click();

    const auto baseline = store->activeCalibrationBaseline();
    ASSERT_TRUE(baseline.has_value());
    EXPECT_TRUE(store->calibrationMetricProfile(baseline->id).has_value());
    ASSERT_TRUE(session->currentSession().has_value()) << "the pending start ran";
    EXPECT_EQ(session->currentSession()->calibrationId, baseline->id);
    EXPECT_EQ(session->sessionState().kind, SessionState::Kind::active);
    EXPECT_FALSE(environment.pending);
    EXPECT_TRUE(environment.menuPopoverRequested);
    EXPECT_FALSE(window.isVisible()) << "Done closed the window";
    session->stopSession();
}

}  // namespace
}  // namespace alignetta
