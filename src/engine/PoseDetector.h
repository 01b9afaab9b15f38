#pragma once

#include "model/TrackedJoint.h"
#include "platform/PixelBuffer.h"

#include <vector>

namespace alignetta {

// Turns one camera frame into tracked joints. Coordinates are fractions of
// the whole frame with the origin at the bottom left; z is absent unless the
// detector measures depth; confidence is 0 to 1. A detector that is not
// available returns an empty list and does not throw. detect may throw the
// implementation's own error for a frame it could not process.
class PoseDetector {
public:
    virtual ~PoseDetector() = default;
    virtual bool isAvailable() const = 0;
    virtual std::vector<TrackedJoint> detect(const PixelBuffer& frame) = 0;
};

}  // namespace alignetta
