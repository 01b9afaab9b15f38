/*
 * Shows a capture session's live frames in a widget and draws a calibration guide over it. A
 * subscription is made on show, or on configure while visible. It copies each preview frame into
 * an image on the capture thread and parks it in a shared inbox, and at most one main-queue hop is
 * queued at a time. takeLatest moves the newest image into image_ and repaints. Hiding the view or
 * switching sessions cancels the subscription, a 500 ms timer clears the picture while the session
 * is stopped, and paintEvent scales the image with videoRect into a rounded shape.
 */
#include "views/calibration/CameraPreviewView.h"

#include "platform/MainQueue.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QPainter>
#include <QPointer>
#include <QTimerEvent>

namespace alignetta {

// Scales the frame by one factor for both axes and centres it. For a 1280x720 frame in a 400x300
// view, sx = 0.3125 and sy ≈ 0.417. Aspect fill takes the larger, giving about 533x300 at x ≈ -67
// with the sides cropped. Aspect fit takes the smaller, giving 400x225 at y = 37.5.
QRectF videoRect(const QSizeF& frame, const QSizeF& view, VideoGravity gravity) {
    // An empty frame or view returns an empty rect, which also keeps the divisions below off zero.
    if (frame.isEmpty() || view.isEmpty()) return {};
    const qreal sx = view.width() / frame.width();
    const qreal sy = view.height() / frame.height();
    const qreal scale = gravity == VideoGravity::resizeAspectFill ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF shown = frame * scale;
    return QRectF((view.width() - shown.width()) / 2, (view.height() - shown.height()) / 2, shown.width(),
                  shown.height());
}

// The newest converted frame, handed from the capture thread to the view;
// one main-queue hop is pending at most.
struct CameraPreviewView::Inbox {
    std::mutex mutex;
    QImage latest;
    bool hopPending = false;
    QPointer<CameraPreviewView> view;  // read on the main thread only
};

// The inbox is shared so that capture callbacks and queued hops can outlive the view; its QPointer
// turns null once the view is destroyed.
CameraPreviewView::CameraPreviewView(QWidget* parent) : QWidget(parent), inbox_(std::make_shared<Inbox>()) {
    inbox_->view = this;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

// Cancelling first stops further frames from the capture thread before the members are destroyed.
CameraPreviewView::~CameraPreviewView() { subscription_.cancel(); }

void CameraPreviewView::configure(const std::shared_ptr<CaptureSession>& session, VideoGravity gravity) {
    // With the same session only the gravity may change, and a lost subscription (for example
    // after a hide) is restored while visible. Any other session, null included, drops the old
    // subscription and the last picture, so no frame of the previous camera lingers.
    if (session_ && session_ == session) {
        if (gravity_ != gravity) {
            gravity_ = gravity;
            update();
        }
        if (isVisible() && !subscription_.isActive()) subscribe();
        return;
    }
    subscription_.cancel();
    image_ = QImage();
    session_ = session;
    gravity_ = gravity;
    if (isVisible()) subscribe();
}

void CameraPreviewView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!subscription_.isActive()) subscribe();
}

// Hidden, it wants no frames: the camera then decodes none for it.
void CameraPreviewView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    subscription_.cancel();
}

// Returns without a session, so showing an unconfigured view subscribes to nothing.
void CameraPreviewView::subscribe() {
    if (!session_) return;
    ++subscriptionCount_;
    // The callback holds only a weak reference, so a frame arriving after the inbox is released is
    // dropped.
    std::weak_ptr<Inbox> weakInbox = inbox_;
    subscription_ = session_->previewPublisher().subscribe([weakInbox](const PixelBuffer& frame) {
        const std::shared_ptr<Inbox> inbox = weakInbox.lock();
        if (!inbox || frame.width() <= 0 || frame.height() <= 0) return;
        // BGRA in memory is Qt's ARGB32 on little-endian machines; copy, since
        // the buffer goes back to the camera's pool.
        QImage image(frame.data(), frame.width(), frame.height(), static_cast<qsizetype>(frame.bytesPerRow()),
                     QImage::Format_RGB32);
        image = image.copy();
        bool hop = false;
        {
            std::lock_guard lock(inbox->mutex);
            inbox->latest = std::move(image);
            // Only the frame that finds no hop pending queues one; later frames just replace
            // latest. Three frames arriving before the main thread runs cause one hop, and that
            // hop shows the third.
            hop = !std::exchange(inbox->hopPending, true);
        }
        if (hop) {
            MainQueue::async([inbox] {
                // The queued lambda keeps the inbox alive; if the view is gone by then, the
                // QPointer check skips the hand-over.
                if (inbox->view) inbox->view->takeLatest();
            });
        }
    });
    // The poll timer is started once, by the first subscription, and keeps running afterwards.
    if (!runningPollTimer_) runningPollTimer_ = startTimer(500);
}

void CameraPreviewView::takeLatest() {
    {
        std::lock_guard lock(inbox_->mutex);
        // Clearing hopPending under the same lock lets the next frame queue a fresh hop.
        image_ = std::move(inbox_->latest);
        inbox_->latest = QImage();
        inbox_->hopPending = false;
    }
    update();
}

void CameraPreviewView::showFrame(const QImage& frame) {
    // Converted to the same format as session frames, so painting sees one format either way.
    image_ = frame.convertToFormat(QImage::Format_RGB32);
    update();
}

void CameraPreviewView::timerEvent(QTimerEvent* event) {
    // Other timers go to the base class.
    if (event->timerId() != runningPollTimer_) return QWidget::timerEvent(event);
    // A stopped camera shows no picture, not its last frame.
    if (session_ && !session_->isRunning() && !image_.isNull()) {
        image_ = QImage();
        update();
    }
}

void CameraPreviewView::setBackground(const QColor& color, qreal cornerRadius) {
    background_ = color;
    cornerRadius_ = cornerRadius;
    update();
}

void CameraPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = kit::roundedRectPath(QRectF(rect()), cornerRadius_);
    if (background_.alpha() > 0) painter.fillPath(shape, background_);
    if (image_.isNull()) return;
    // The picture is laid in as a brush so that the rounded corners stay smooth.
    const QRectF target = videoRect(image_.size(), size(), gravity_);
    // The brush transform maps image pixel coordinates onto target, so the image appears at its
    // scaled size there and fillPath cuts it to the rounded shape.
    QBrush brush(image_);
    QTransform transform;
    transform.translate(target.left(), target.top());
    transform.scale(target.width() / image_.width(), target.height() / image_.height());
    brush.setTransform(transform);
    painter.fillPath(shape, brush);
}

// Example: for a 400x300 view the guide is 200x195 at (100, 52.5), and the dot spans (197, 147) to
// (203, 153).
CalibrationGuideGeometry CalibrationGuideGeometry::compute(const QSizeF& size) {
    const QPointF centre(size.width() * 0.5, size.height() * 0.5);
    const QSizeF guide(size.width() * 0.5, size.height() * 0.65);
    CalibrationGuideGeometry g;
    g.guide = QRectF(centre.x() - guide.width() / 2, centre.y() - guide.height() / 2, guide.width(), guide.height());
    g.dot = QRectF(centre.x() - 3, centre.y() - 3, 6, 6);
    return g;
}

LandmarkOverlayView::LandmarkOverlayView(QWidget* parent) : QWidget(parent) {
    // Clicks pass through the overlay to the widgets under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LandmarkOverlayView::paintEvent(QPaintEvent*) {
    const CalibrationGuideGeometry g = CalibrationGuideGeometry::compute(size());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(kit::withOpacity(kit::colors::accent, 0.7), CalibrationGuideGeometry::lineWidth);
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(kit::roundedRectPath(g.guide, CalibrationGuideGeometry::cornerRadius));
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::withOpacity(kit::colors::accent, 0.5));
    painter.drawEllipse(g.dot);
}

}  // namespace alignetta
