#pragma once

#include "views/calibration/CalibrationFeatureDetectionState.h"
#include "views/calibration/CalibrationFlowModel.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;

namespace alignetta {

class CameraPreviewView;
class DetectionStatusLineView;
namespace kit {
class PlateButton;
}

// What the capture screen needs beyond the flow's environment: the camera
// frames for its own feature detection and the session its preview shows.
class CalibrationCameraAccess {
public:
    virtual ~CalibrationCameraAccess() = default;
    // Absent without a camera service: the screen then shows its black
    // background and no detection runs.
    virtual const CameraServiceProtocol* camera() const = 0;
    virtual std::shared_ptr<CaptureSession> previewSession() const = 0;
    // A new detection state for a new capture screen.
    virtual std::unique_ptr<CalibrationFeatureDetectionState> makeFeatureDetection() const {
        return std::make_unique<CalibrationFeatureDetectionState>();
    }
};

// The capture screen's progress ring: a faint track, the accent arc from
// the top clockwise, and the remaining seconds in the middle.
class CalibrationProgressRing final : public QWidget {
    Q_OBJECT
public:
    explicit CalibrationProgressRing(QWidget* parent = nullptr);
    void setTimes(double elapsedSeconds, double totalSeconds);
    double progress() const { return progress_; }
    QString remainingText() const { return remaining_; }
    QSize sizeHint() const override { return {64, 64}; }
    // Caption 2 in the kit family, whose digits share one width, so the
    // countdown keeps its place as it runs.
    static QFont remainingFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double progress_ = 0;
    QString remaining_ = QStringLiteral("0s");
};

// "Calibrating...": the camera picture under the guide, the progress ring,
// the feature detection status line and Cancel. Its detection runs while
// the screen is shown and stops when it is hidden or destroyed.
class CalibrationCaptureView final : public QWidget {
    Q_OBJECT
public:
    CalibrationCaptureView(CalibrationFlowModel& model, const CalibrationCameraAccess* camera,
                           QWidget* parent = nullptr);
    ~CalibrationCaptureView() override;

    void setTimes(double elapsedSeconds, double totalSeconds);
    // Shows the missing pose model in place of the status line.
    void setPoseModelMissing(bool missing);
    QLabel* poseModelNotice() const { return poseModelNotice_; }
    CalibrationFeatureDetectionState* featureDetection() const { return detection_.get(); }
    CameraPreviewView* preview() const { return preview_; }
    DetectionStatusLineView* statusLine() const { return statusLine_; }
    CalibrationProgressRing* ring() const { return ring_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CalibrationFlowModel& model_;
    const CalibrationCameraAccess* camera_;
    std::unique_ptr<CalibrationFeatureDetectionState> detection_;
    CameraPreviewView* preview_ = nullptr;
    CalibrationProgressRing* ring_ = nullptr;
    DetectionStatusLineView* statusLine_ = nullptr;
    QLabel* poseModelNotice_ = nullptr;
};

// The flow: shows the screen that the calibration service's state selects,
// padded by 24 points, and forwards the buttons to the model. With the
// window presentation it asks for at least 480 x 400 and grows to what the
// screen needs; embedded, the sheet decides its size. A screen is replaced
// only when the screen kind changes, so the capture screen (and its
// detection) lives through the progress updates of one capture.
class CalibrationFlowView final : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize windowMinimumSize{480, 400};
    static constexpr int padding = 24;

    CalibrationFlowView(CalibrationFlowEnvironment& environment, const CalibrationCameraAccess* camera,
                        CalibrationFlowModel::Presentation presentation, CalibrationFlowModel::Callbacks callbacks = {},
                        QWidget* parent = nullptr);
    ~CalibrationFlowView() override;

    CalibrationFlowModel& model() { return model_; }
    CalibrationFlowModel::Screen shownScreen() const { return shownScreen_; }
    QWidget* screenWidget() const { return screen_; }
    // The introduction follows the pending flag and the introduction and the
    // capture screen the pose model's availability; the host calls this when
    // either changes.
    void refresh();

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void fitHostToScreen();
    QWidget* makeIntro();
    QWidget* makeSuccess();
    QWidget* makeFailure();

    CalibrationFlowModel model_;
    const CalibrationCameraAccess* camera_;
    QVBoxLayout* layout_ = nullptr;
    QPointer<QWidget> screen_;
    CalibrationFlowModel::Screen shownScreen_ = CalibrationFlowModel::Screen::intro;
    bool built_ = false;
};

}  // namespace alignetta
