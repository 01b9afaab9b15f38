/*
 * Answers body-pose requests with the shared Lightning core. perform runs the core's detect inside
 * its turn and copies the raw 17×3 output before the turn ends. It then builds one observation
 * holding all seventeen keypoints, each with its own score, in whole-frame coordinates with the
 * origin at the bottom left. Unlike the core's own joint list, no single point is filtered out.
 * The whole observation is dropped only when no keypoint reaches the score threshold.
 */
#include "engine/MoveNetBodyPoseRequest.h"

#include <algorithm>
#include <exception>

namespace alignetta {

MoveNetBodyPoseRequest::MoveNetBodyPoseRequest()
    : core_(MoveNetDetector::sharedCore(MoveNetLightningDetector::resourceName,
                                        MoveNetLightningDetector::inputDimension)) {}

MoveNetBodyPoseRequest::MoveNetBodyPoseRequest(std::string modelPath)
    : core_(MoveNetDetector::sharedCore(MoveNetLightningDetector::resourceName,
                                        MoveNetLightningDetector::inputDimension, std::move(modelPath))) {}

std::shared_ptr<MoveNetBodyPoseRequest> MoveNetBodyPoseRequest::shared() {
    // A function-local static: it is built on the first call, its initialisation is thread-safe,
    // and it lives until exit.
    static const auto request = std::make_shared<MoveNetBodyPoseRequest>();
    return request;
}

BodyPoseResults MoveNetBodyPoseRequest::perform(const PixelBuffer& image) {
    if (image.isNull()) throw BodyPoseRequestError("The image has no pixels.");
    if (!isAvailable()) throw BodyPoseRequestError("The pose model is not available: " + core_->loaded().modelPath());
    // The keypoints are copied out during the turn: the next user's run
    // overwrites them.
    const auto output = core_->use([&image](MoveNetDetectorCore& core) {
        try {
            core.detect(image);
        } catch (const std::exception& error) {
            // Core failures, inference errors included, are rewrapped so callers see a single
            // exception type.
            throw BodyPoseRequestError(error.what());
        }
        return core.lastOutput();
    });

    // The model's keypoints come in BodyJointName order as (y from the top,
    // x, score), in fractions of the centre square.
    std::vector<TrackedJoint> points(MoveNetDetectorCore::keypointCount);
    float bestScore = 0;
    for (int index = 0; index < MoveNetDetectorCore::keypointCount; ++index) {
        points[index].x = output[index * 3 + 1];
        // The model's y runs from the top, and this one runs from the bottom: 0.2 from the top
        // becomes 0.8.
        points[index].y = 1.0 - output[index * 3];
        bestScore = std::max(bestScore, output[index * 3 + 2]);
    }
    BodyPoseResults results;
    // Here bestScore is still 0 if every score was NaN, because std::max keeps its first argument
    // when compared against NaN.
    if (!(bestScore >= MoveNetDetectorCore::scoreThreshold)) return results;

    points = MoveNetDetectorCore::mapToFrame(std::move(points), image.width(), image.height());
    BodyPoseObservation person;
    for (int index = 0; index < MoveNetDetectorCore::keypointCount; ++index)
        person.setPoint(static_cast<BodyJointName>(index), {points[index].x, points[index].y, output[index * 3 + 2]});
    results.observations.push_back(std::move(person));
    return results;
}

}  // namespace alignetta
