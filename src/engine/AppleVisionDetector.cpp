/*
 * Runs the platform body-pose request on a frame and keeps only the first observed person. Its
 * nose, both ears and both shoulders become TrackedJoints with the request's coordinates and
 * confidence. Points that are absent, or whose confidence does not exceed confidenceCut, are
 * dropped. An unavailable request gives an empty result, and a request error is rethrown.
 */
#include "engine/AppleVisionDetector.h"

#include "engine/MoveNetBodyPoseRequest.h"

#include <array>
#include <utility>

namespace alignetta {

namespace {

using Kind = TrackedJoint::Kind;

// The returned joints follow this table's order, each present point once.
constexpr std::array<std::pair<BodyJointName, Kind>, 5> kJointTable{{
    {BodyJointName::nose, Kind::nose},
    {BodyJointName::leftEar, Kind::leftEar},
    {BodyJointName::rightEar, Kind::rightEar},
    {BodyJointName::leftShoulder, Kind::leftShoulder},
    {BodyJointName::rightShoulder, Kind::rightShoulder},
}};

}  // namespace

AppleVisionDetector::AppleVisionDetector() : AppleVisionDetector(MoveNetBodyPoseRequest::shared()) {}

AppleVisionDetector::AppleVisionDetector(std::shared_ptr<BodyPoseRequest> request) : request_(std::move(request)) {}

bool AppleVisionDetector::isAvailable() const { return request_ && request_->isAvailable(); }

std::vector<TrackedJoint> AppleVisionDetector::detect(const PixelBuffer& frame) {
    if (!isAvailable()) return {};
    BodyPoseResults results = request_->perform(frame);
    // The request's error object is rethrown as is, so callers catch its own type.
    if (results.error) throw *results.error;
    if (results.observations.empty()) return {};

    // Only the first person counts; the request's coordinates already follow
    // the joint convention (whole frame, origin at the bottom left).
    const BodyPoseObservation& person = results.observations.front();
    std::vector<TrackedJoint> joints;
    for (const auto& [name, kind] : kJointTable) {
        const auto point = person.recognizedPoint(name);
        // The negated comparison also drops a NaN confidence, and a confidence of exactly 0.1 is
        // dropped as well.
        if (!point || !(point->confidence > confidenceCut)) continue;
        joints.push_back({kind, point->x, point->y, std::nullopt, static_cast<double>(point->confidence)});
    }
    return joints;
}

}  // namespace alignetta
