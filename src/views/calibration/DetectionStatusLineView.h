#pragma once

#include "views/calibration/DetectionStatusLine.h"
#include "views/kit/LiveCardBackground.h"

#include <QRectF>

namespace alignetta {

// The one-row "Feature Detection" card: a ring with the status symbol, the
// title with its detail line, and the status dot and text at the trailing
// edge, on the live card surface. It holds no state beyond its inputs and
// repaints whenever the landmarks or the live flag change. Main thread only.
class DetectionStatusLineView : public kit::LiveCardWidget {
    Q_OBJECT
public:
    explicit DetectionStatusLineView(QWidget* parent = nullptr);

    void setLandmarks(std::vector<TrackedJoint> landmarks);
    void setSessionLive(bool live);
    void setMissingFeatureLabelsProvider(DetectionStatusLine::LabelsProvider provider);
    void setLowConfidenceShoulderLabelsProvider(DetectionStatusLine::LabelsProvider provider);

    const std::vector<TrackedJoint>& landmarks() const { return landmarks_; }
    DetectionStatusLine::Status status() const;

    // Where the parts go in a card of `width`, for painting and for tests.
    struct Geometry {
        QRectF ring;
        QRectF title;
        QRectF detail;       // empty without a detail line
        QRectF dot;
        QRectF statusText;   // trailing-aligned, up to two lines
        qreal height = 0;
    };
    static Geometry geometry(const DetectionStatusLine::Status& status, qreal width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<TrackedJoint> landmarks_;
    bool isSessionLive_ = true;
    DetectionStatusLine::LabelsProvider missingProvider_ = DetectionStatusLine::defaultMissingFeatureLabels();
    DetectionStatusLine::LabelsProvider lowShoulderProvider_ = DetectionStatusLine::defaultLowConfidenceShoulderLabels();
};

}  // namespace alignetta
