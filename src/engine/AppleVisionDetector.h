#pragma once

#include "engine/PoseDetector.h"
#include "platform/BodyPoseRequest.h"

#include <memory>

namespace alignetta {

// A pose detector over the platform's body-pose request: the nose, both ears
// and both shoulders of the first person found. Stateless apart from the
// request it runs, so detect may run on several threads at once.
class AppleVisionDetector : public PoseDetector {
public:
    // Runs this platform's request (MoveNetBodyPoseRequest::shared()).
    AppleVisionDetector();
    explicit AppleVisionDetector(std::shared_ptr<BodyPoseRequest> request);

    // Whether the request can run here; false when its model is missing.
    bool isAvailable() const override;
    // Throws BodyPoseRequestError when the request fails or completes with an error.
    std::vector<TrackedJoint> detect(const PixelBuffer& frame) override;

    // Points at or below this confidence are left out.
    static constexpr float confidenceCut = 0.1f;

private:
    std::shared_ptr<BodyPoseRequest> request_;
};

}  // namespace alignetta
