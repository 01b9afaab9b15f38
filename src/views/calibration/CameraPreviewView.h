#pragma once

#include "platform/CaptureSession.h"
#include "platform/Cancellable.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <mutex>

namespace alignetta {

// How a frame fills the view: aspect-fill crops, aspect-fit letterboxes.
enum class VideoGravity { resizeAspectFill, resizeAspect };

// Where a frame of `frame` size goes in a view of `view` size.
QRectF videoRect(const QSizeF& frame, const QSizeF& view, VideoGravity gravity);

// The live camera picture of a capture session. While it is shown it
// subscribes to the session's preview frames (frames are decoded for it only
// then), converts each one to an image on the capture thread, and paints
// only the newest, unmirrored, as the camera sees it. It
// never starts or stops the camera; while the session is not running it shows
// no picture (the background behind it shows through).
class CameraPreviewView final : public QWidget {
    Q_OBJECT
public:
    explicit CameraPreviewView(QWidget* parent = nullptr);
    ~CameraPreviewView() override;

    // Shows `session` with `gravity`. The same session keeps its
    // subscription (only the gravity changes); another one replaces it.
    void configure(const std::shared_ptr<CaptureSession>& session, VideoGravity gravity);

    const std::shared_ptr<CaptureSession>& session() const { return session_; }
    VideoGravity gravity() const { return gravity_; }
    // How many times a session subscription was made; for tests.
    bool isSubscribed() const { return subscription_.isActive(); }
    int subscriptionCount() const { return subscriptionCount_; }
    bool hasPicture() const { return !image_.isNull(); }

    // A background behind the picture and a corner radius for both; none by default.
    void setBackground(const QColor& color, qreal cornerRadius);

    // Shows one frame as if it came from the session; for tests and renders.
    void showFrame(const QImage& frame);

protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    struct Inbox;

    void takeLatest();
    void subscribe();

    std::shared_ptr<CaptureSession> session_;
    VideoGravity gravity_ = VideoGravity::resizeAspectFill;
    std::shared_ptr<Inbox> inbox_;
    Cancellable subscription_;
    QImage image_;
    int subscriptionCount_ = 0;
    int runningPollTimer_ = 0;
    QColor background_ = Qt::transparent;
    qreal cornerRadius_ = 0;
};

// The calibration guide over the preview: a rounded rectangle half as wide
// and 0.65 as high as the view, and a 6-point dot, both centred.
struct CalibrationGuideGeometry {
    QRectF guide;
    QRectF dot;
    static constexpr qreal cornerRadius = 8;
    static constexpr qreal lineWidth = 2;
    static CalibrationGuideGeometry compute(const QSizeF& size);
};

class LandmarkOverlayView final : public QWidget {
    Q_OBJECT
public:
    explicit LandmarkOverlayView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace alignetta
