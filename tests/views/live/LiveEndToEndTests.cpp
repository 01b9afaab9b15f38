// The Live View page from end to end with real parts: the camera service on
// a photo of a person, the calibration and session services with the
// prepared pose models, and a store on a temporary file. Start without a
// calibration opens the sheet; the test runs the calibration in it as a user
// would, and the score cards then show the real analysis's live scores.
#include "views/calibration/CalibrationFakes.h"
#include "views/calibration/RealServices.h"
#include "platform/Paths.h"
#include "support/TestMain.h"
#include "views/calibration/CalibrationFlowView.h"
#include "views/calibration/CameraPreviewView.h"
#include "views/kit/PlateButton.h"
#include "views/live/GaugeCards.h"
#include "views/live/LiveAnalysisTabView.h"
#include "views/live/LiveCards.h"
#include "views/live/ScoreCardStrip.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>

namespace alignetta {
namespace {

// The page's and the flow's environment over the real services; the request
// identifier and the pending flag are kept here as AppState keeps them.
class ServicesEnvironment final : public LivePageEnvironment,
                                  public CalibrationFlowEnvironment,
                                  public CalibrationCameraAccess {
public:
    // Takes shared ownership of the three services. Each published session state, whatever its
    // kind, becomes a changed signal, so the page reads the state again through sessionState.
    ServicesEnvironment(std::shared_ptr<CameraService> camera, std::shared_ptr<CalibrationService> calibration,
                        std::shared_ptr<SessionService> session)
        : camera_(std::move(camera)), calibration_(std::move(calibration)), session_(std::move(session)) {
        // The subscription is kept in subscription_ for the environment's lifetime.
        subscription_ = session_->sessionStatePublisher().receiveOnMain().subscribe(
            [this](const SessionState&) { emit LivePageEnvironment::changed(); });
    }

    // LivePageEnvironment
    SessionServiceProtocol& sessionService() override { return *session_; }
    CalibrationServiceProtocol& calibrationService() override { return *calibration_; }
    // Reads the kind from the service on each call instead of keeping a copy.
    SessionState::Kind sessionState() const override { return session_->sessionState().kind; }
    bool canShowDebuggingTool() const override { return false; }
    std::optional<QUuid> liveRecalibrationRequestID() const override { return requestID; }
    // Emits after storing, so a page reacting to the signal already reads the new id.
    void setLiveRecalibrationRequestID(std::optional<QUuid> id) override {
        requestID = id;
        emit liveRecalibrationRequestIDChanged();
    }
    void setPendingSessionStartAfterCalibration(bool value) override { pending = value; }
    // A fresh identifier each time, so it differs from the one the page last handled.
    void requestLiveRecalibration() override { setLiveRecalibrationRequestID(QUuid::createUuid()); }
    void refreshTodaySummary() override {}
    void showDebugWindow() override {}
    // The real camera's capture session, so the preview shows frames from the photo.
    std::shared_ptr<CaptureSession> previewSession() const override { return camera_->captureSession(); }
    // One object plays all three roles, so the flow reads the same pending flag the page sets.
    CalibrationFlowEnvironment& calibrationFlowEnvironment() override { return *this; }
    const CalibrationCameraAccess* calibrationCameraAccess() const override { return this; }

    // CalibrationFlowEnvironment
    bool startSession() override {
        try {
            session_->startSession();
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    bool pendingSessionStartAfterCalibration() const override { return pending; }
    void setShowingCalibration(bool) override {}
    void setShowingMenuPopover(bool) override {}

    // CalibrationCameraAccess
    const CameraServiceProtocol* camera() const override { return camera_.get(); }

    // Public so the test can read them directly.
    std::optional<QUuid> requestID;
    bool pending = false;

private:
    std::shared_ptr<CameraService> camera_;
    std::shared_ptr<CalibrationService> calibration_;
    std::shared_ptr<SessionService> session_;
    Cancellable subscription_;
};

using testing::buttonTitled;

// Each stage is awaited with processEventsUntil rather than a fixed drain, with longer limits for
// the capture and the analysis.
TEST(LiveEndToEnd, StartCalibratesInTheSheetThenTheCardsShowLiveScores) {
    const std::string photo = testing::astronautPhoto();
    if (photo.empty()) GTEST_SKIP() << "astronaut.png missing (install python3-imageio)";
    ASSERT_TRUE(std::filesystem::exists((paths::modelsDirectory() + "/movenet_thunder.onnx").toStdString()))
        << "run scripts/prepare-models.sh";

    testing::RealServices services(photo);
    const auto& store = services.store;
    const auto& session = services.session;
    // Ownership moves into the page; environment stays a usable reference while page, declared
    // below, is alive.
    auto owned = std::make_unique<ServicesEnvironment>(services.camera, services.calibration, session);
    ServicesEnvironment& environment = *owned;
    LiveAnalysisTabView page(std::move(owned));
    page.resize(900, 760);
    page.show();
    // The test waits until the real session reports that no calibration exists.
    ASSERT_TRUE(test::processEventsUntil([&] { return page.model().needsInitialCalibration(); }));

    // Start without a calibration: the sheet opens on the introduction.
    page.placeholderCard()->controls()->startStopButton()->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return page.calibrationSheet() != nullptr; }));
    // The pending flag is set when the sheet opens, before any calibration runs.
    EXPECT_TRUE(environment.pending);
    CalibrationFlowView* flow = page.calibrationSheet()->flow();
    ASSERT_TRUE(test::processEventsUntil([&] { return buttonTitled(flow, "Start Calibration") != nullptr; }));
    buttonTitled(flow, "Start Calibration")->click();
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return flow->shownScreen() == CalibrationFlowModel::Screen::success; }, 40000))
        << "the capture did not succeed";
    buttonTitled(flow, "Done")->click();
    ASSERT_TRUE(test::processEventsUntil([&] { return page.calibrationSheet() == nullptr; }));
    // Done saved a baseline to the store and the pending start ran, after which the flag was
    // reset.
    ASSERT_TRUE(store->activeCalibrationBaseline().has_value());
    ASSERT_EQ(session->sessionState().kind, SessionState::Kind::active) << "the pending start ran";
    EXPECT_FALSE(environment.pending);

    // The real analysis reaches the cards within a few seconds.
    ASSERT_TRUE(test::processEventsUntil([&] { return page.model().hasLiveSnapshot(); }, 15000));
    EXPECT_TRUE(page.liveCard()->isVisible());
    EXPECT_EQ(page.liveCard()->controls()->startStopButton()->text(), "Stop");
    // Both values being present shows that the analysis ran on the photo.
    const ScoreCardStripValues values = scoreCardStripValues(page.model().scoreCardInput(false));
    EXPECT_TRUE(values.postureStrain.has_value());
    EXPECT_TRUE(values.neckLoadLbs.has_value());
    EXPECT_FALSE(page.model().displayState().smoothedLandmarks().empty()) << "the astronaut is seen";
    ASSERT_TRUE(test::processEventsUntil([&] { return page.liveCard()->preview()->hasPicture(); }, 10000));

    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) page.grab().save(QDir(dir).filePath(QStringLiteral("live_page_end_to_end.png")));

    // Stop is checked without waiting: the session is gone right after the click.
    page.liveCard()->controls()->startStopButton()->click();
    EXPECT_FALSE(session->currentSession().has_value());
}

}  // namespace
}  // namespace alignetta
