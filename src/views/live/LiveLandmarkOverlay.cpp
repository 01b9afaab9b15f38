/*
 * Draws the tracked joints and up to three connecting lines over the camera picture.
 * overlayPlacement reproduces the preview's aspect-fill geometry. map then turns a joint's x and
 * y, fractions of the frame with y counted from the bottom, into view pixels. paintEvent draws one
 * dot per joint, then the lines from overlayLines, each coloured by landmarkConfidenceColor. Both
 * setters store their value and schedule a repaint, so painting uses the latest joints and frame
 * size.
 */
#include "views/live/LiveLandmarkOverlay.h"

#include "views/kit/Theme.h"

#include <QPainter>
#include <QPen>

#include <algorithm>

namespace alignetta {

QPointF OverlayPlacement::map(double x, double y) const {
    // Subtracting y from 1 turns the frame's bottom-up y into the view's top-down y.
    return {drawnFrame.left() + drawnFrame.width() * x, drawnFrame.top() + drawnFrame.height() * (1 - y)};
}

OverlayPlacement overlayPlacement(const QSizeF& view, const QSizeF& frame) {
    // A zero or negative frame size returns the default placement with scale 0, which isValid
    // rejects.
    if (frame.width() <= 0 || frame.height() <= 0) return {};
    // Taking the larger ratio makes the frame cover the view. For a 640 x 360 view and a 640 x 480
    // frame, the scale is 1, the drawn frame is (0, -60, 640, 480), and the joint (0.5, 0.25) maps
    // to (320, 300).
    const qreal scale = std::max(view.width() / frame.width(), view.height() / frame.height());
    const QSizeF drawn = frame * scale;
    return {scale, QRectF(QPointF((view.width() - drawn.width()) / 2, (view.height() - drawn.height()) / 2), drawn)};
}

QColor landmarkConfidenceColor(double confidence) {
    // NaN fails both comparisons and falls through to red.
    if (confidence >= 0.5) return kit::colors::systemGreen;
    if (confidence >= 0.25) return kit::colors::systemYellow;
    return kit::colors::systemRed;
}

std::vector<OverlayLine> overlayLines(const std::vector<TrackedJoint>& landmarks) {
    using Kind = TrackedJoint::Kind;
    const TrackedJoint* leftEar = firstJoint(landmarks, Kind::leftEar);
    const TrackedJoint* rightEar = firstJoint(landmarks, Kind::rightEar);
    const TrackedJoint* leftShoulder = firstJoint(landmarks, Kind::leftShoulder);
    const TrackedJoint* rightShoulder = firstJoint(landmarks, Kind::rightShoulder);
    // A line's confidence is the mean of the confidences at its two ends.
    auto line = [](QPointF a, double ca, QPointF b, double cb) { return OverlayLine{a, b, (ca + cb) / 2}; };
    auto point = [](const TrackedJoint* joint) { return QPointF(joint->x, joint->y); };
    std::vector<OverlayLine> lines;
    if (leftEar && rightEar)
        lines.push_back(line(point(leftEar), leftEar->confidence, point(rightEar), rightEar->confidence));
    if (leftShoulder && rightShoulder)
        lines.push_back(
            line(point(leftShoulder), leftShoulder->confidence, point(rightShoulder), rightShoulder->confidence));
    // For the neck line, the ear confidences 0.6 and 0.4 average to 0.5 and the shoulder
    // confidences 0.2 and 0.2 to 0.2, so the line has 0.35 and is drawn yellow.
    if (leftEar && rightEar && leftShoulder && rightShoulder) {
        const QPointF ears = (point(leftEar) + point(rightEar)) / 2;
        const QPointF shoulders = (point(leftShoulder) + point(rightShoulder)) / 2;
        lines.push_back(line(ears, (leftEar->confidence + rightEar->confidence) / 2, shoulders,
                             (leftShoulder->confidence + rightShoulder->confidence) / 2));
    }
    // The lines come in the order ears, shoulders, neck, from zero to three of them.
    return lines;
}

LiveLandmarkOverlayView::LiveLandmarkOverlayView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // With no system background, the preview under the overlay shows through.
    setAttribute(Qt::WA_NoSystemBackground);
}

void LiveLandmarkOverlayView::setLandmarks(std::vector<TrackedJoint> landmarks) {
    landmarks_ = std::move(landmarks);
    update();
}

void LiveLandmarkOverlayView::setFrameSize(QSizeF frameSize) {
    frameSize_ = frameSize;
    update();
}

void LiveLandmarkOverlayView::paintEvent(QPaintEvent*) {
    const OverlayPlacement placement = overlayPlacement(QSizeF(size()), frameSize_);
    // With no valid placement or no joints, nothing is painted, lines included.
    if (!placement.isValid() || landmarks_.empty()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const qreal radius = dotDiameter / 2;
    // Dots are drawn first, so the lines are painted over them.
    for (const TrackedJoint& joint : landmarks_) {
        painter.setBrush(landmarkConfidenceColor(joint.confidence));
        painter.drawEllipse(placement.map(joint.x, joint.y), radius, radius);
    }
    painter.setBrush(Qt::NoBrush);
    for (const OverlayLine& line : overlayLines(landmarks_)) {
        // Flat caps end each line exactly at the joint centres.
        painter.setPen(QPen(landmarkConfidenceColor(line.confidence), lineWidth, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(placement.map(line.from.x(), line.from.y()), placement.map(line.to.x(), line.to.y()));
    }
}

}  // namespace alignetta
