#pragma once

#include "platform/PixelBuffer.h"

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace alignetta {

// One face found in a frame. The bounding box is in fractions of the frame
// with the origin at the bottom left; each region's points are fractions of
// the bounding box (origin at its bottom left). A region the detector did
// not find has no points.
struct FaceObservation {
    QRectF boundingBox;
    double confidence = 0;
    std::vector<QPointF> nose;
    std::vector<QPointF> leftEye;
    std::vector<QPointF> rightEye;
};

// Finds face landmarks in a frame. Linux has no system face-landmark service,
// so the application installs none unless a provider is built; callers treat
// a missing provider like a frame without a face.
class FaceLandmarkProvider {
public:
    virtual ~FaceLandmarkProvider() = default;
    // The first face of the frame, or none (also when detection failed).
    virtual std::optional<FaceObservation> firstFace(const PixelBuffer& frame) = 0;
};

}  // namespace alignetta
