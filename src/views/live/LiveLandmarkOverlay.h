#pragma once

#include "model/TrackedJoint.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <vector>

namespace alignetta {

// Where the camera frame lands under the preview's aspect fill: scaled
// uniformly until it covers the view, centred, the overflow cut off.
struct OverlayPlacement {
    qreal scale = 0;
    QRectF drawnFrame;  // origin zero or negative on the overflowing axis
    bool isValid() const { return scale > 0; }
    // A joint counts y from the bottom of the frame; the view from the top.
    QPointF map(double x, double y) const;
};
// Invalid (nothing to draw) for an empty frame size.
OverlayPlacement overlayPlacement(const QSizeF& view, const QSizeF& frame);

// Green from 0.5, yellow from 0.25, red below (0 included).
QColor landmarkConfidenceColor(double confidence);

// A line between two joints, in frame coordinates, with the mean confidence.
struct OverlayLine {
    QPointF from;
    QPointF to;
    double confidence = 0;
};
// The ear line, the shoulder line and the neck line between their midpoints,
// each drawn only when its joints are there; the first joint of a kind counts.
std::vector<OverlayLine> overlayLines(const std::vector<TrackedJoint>& landmarks);

// The detected head and shoulder joints over the live camera picture. It
// never takes the mouse: clicks go to the preview below.
class LiveLandmarkOverlayView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal dotDiameter = 6;
    static constexpr qreal lineWidth = 2;

    explicit LiveLandmarkOverlayView(QWidget* parent = nullptr);

    void setLandmarks(std::vector<TrackedJoint> landmarks);
    void setFrameSize(QSizeF frameSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TrackedJoint> landmarks_;
    QSizeF frameSize_{640, 480};
};

}  // namespace alignetta
