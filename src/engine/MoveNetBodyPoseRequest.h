#pragma once

#include "engine/MoveNetDetector.h"
#include "platform/BodyPoseRequest.h"

#include <memory>
#include <mutex>

namespace alignetta {

// The body-pose request of this platform: MoveNet Lightning, the small pose
// model we ship, reporting all seventeen body joints of the one person it
// finds. Calls take turns with the model's other users, since its buffers
// are reused.
class MoveNetBodyPoseRequest : public BodyPoseRequest {
public:
    MoveNetBodyPoseRequest();
    explicit MoveNetBodyPoseRequest(std::string modelPath);

    // The one request shared by all its users, so the model loads once.
    static std::shared_ptr<MoveNetBodyPoseRequest> shared();

    bool isAvailable() const override { return core_->loaded().isAvailable(); }
    // No person (no joint above the model's score floor) gives no observation.
    BodyPoseResults perform(const PixelBuffer& image) override;

private:
    // Lightning's core, shared with every other user of the model.
    std::shared_ptr<SharedModel<MoveNetDetectorCore>> core_;
};

}  // namespace alignetta
