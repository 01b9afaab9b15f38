#pragma once

#include "model/TrackedJoint.h"
#include "platform/CaptureSession.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace alignetta {

class CameraPreviewView;
class LiveLandmarkOverlayView;
namespace kit {
class PlateButton;
}

// The small views the Live View page is built from. They hold no state of
// their own beyond what the page sets, and every action is a closure the
// page passes in.

// The three session actions both camera cards carry.
struct LiveSessionActions {
    std::function<void()> onStart;
    std::function<void()> onStop;
    std::function<void()> onRecalibrate;
};

// Start (green) or Stop (red), 110 x 28, and Recalibrate, 132 x 28, 8 apart.
// Recalibrate is disabled, its label faded to 0.45, while no calibration
// exists yet.
class LiveSessionControlStrip final : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 28;
    static constexpr QSize startStopSize{110, 28};
    static constexpr QSize recalibrateSize{132, 28};
    static constexpr int spacing = 8;

    explicit LiveSessionControlStrip(LiveSessionActions actions, QWidget* parent = nullptr);

    void setState(bool isSessionRunning, bool isRecalibrationDisabled);

    kit::PlateButton* startStopButton() const { return startStop_; }
    kit::PlateButton* recalibrateButton() const { return recalibrate_; }

private:
    LiveSessionActions actions_;
    bool isSessionRunning_ = false;
    kit::PlateButton* startStop_;
    kit::PlateButton* recalibrate_;
};

// The "LIVE" capsule: a green dot and the bold caption on black at 0.48.
class LiveBadge final : public QWidget {
    Q_OBJECT
public:
    explicit LiveBadge(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The shield and "Your data is private and processed securely on your
// device." on one centred line, shrinking to 85 % before it would wrap.
class LivePrivacyFooter final : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* text = "Your data is private and processed securely on your device.";
    explicit LivePrivacyFooter(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

// What both camera cards share: a fixed size, the control strip 14 points
// above the bottom edge, a rounded outline (radius 15.5, white at 0.16) and
// a shadow that the hosting page paints below the card.
class LiveCameraCardBase : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal cornerRadius = 15.5;
    static constexpr int controlsBottomPadding = 14;

    LiveCameraCardBase(LiveSessionActions actions, qreal shadowOpacity, QWidget* parent);

    LiveSessionControlStrip* controls() const { return controls_; }
    void setCardSize(const QSize& size);
    // Black at 0.45 (the live card) or 0.35 (the placeholder), radius 14, 8 down.
    void paintShadow(QPainter& painter, const QRectF& cardInHost) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    virtual void layoutContent() {}
    QWidget* rim() const { return rim_; }

private:
    qreal shadowOpacity_;
    LiveSessionControlStrip* controls_;
    QWidget* rim_;
};

// The live camera picture (aspect fill, on black), the joints over it while
// the debugging tool may be shown, the "LIVE" badge at the top right and the
// session controls.
class LiveCameraPreviewCard final : public LiveCameraCardBase {
    Q_OBJECT
public:
    explicit LiveCameraPreviewCard(LiveSessionActions actions, QWidget* parent = nullptr);

    void setPreviewSession(const std::shared_ptr<CaptureSession>& session);
    void setLandmarks(std::vector<TrackedJoint> landmarks);
    void setShowsDebuggingTool(bool shows);

    CameraPreviewView* preview() const { return preview_; }
    LiveLandmarkOverlayView* landmarkOverlay() const { return overlay_; }
    LiveBadge* badge() const { return badge_; }

protected:
    void layoutContent() override;

private:
    CameraPreviewView* preview_;
    LiveLandmarkOverlayView* overlay_;
    LiveBadge* badge_;
};

// Shown instead of the camera picture until the first analysed frame: the
// crossed-out camera and a sentence on the card surface, with the same
// controls.
class StartSessionPreviewCard final : public LiveCameraCardBase {
    Q_OBJECT
public:
    static constexpr const char* initialCalibrationText =
        "Press Start to complete your initial calibration. Your session will begin automatically afterward.";
    static constexpr const char* waitingText = "Live posture analysis appears here once monitoring starts.";
    static QString message(bool needsInitialCalibration);

    explicit StartSessionPreviewCard(LiveSessionActions actions, QWidget* parent = nullptr);

    void setNeedsInitialCalibration(bool needs);
    QString shownMessage() const { return message(needsInitialCalibration_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool needsInitialCalibration_ = false;
};

}  // namespace alignetta
