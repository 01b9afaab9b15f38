#pragma once

#include "platform/PixelBuffer.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace alignetta {

// The body joints a body-pose request can recognise.
enum class BodyJointName {
    nose, leftEye, rightEye, leftEar, rightEar, leftShoulder, rightShoulder,
    leftElbow, rightElbow, leftWrist, rightWrist, leftHip, rightHip, leftKnee, rightKnee, leftAnkle, rightAnkle
};

// A recognised joint: fractions of the whole image with the origin at the
// bottom left, and the request's confidence 0 to 1.
struct RecognizedPoint {
    double x = 0;
    double y = 0;
    float confidence = 0;
};

// One person found in an image.
class BodyPoseObservation {
public:
    void setPoint(BodyJointName name, RecognizedPoint point) { points_[name] = point; }
    // None when the request could not obtain that joint.
    std::optional<RecognizedPoint> recognizedPoint(BodyJointName name) const {
        const auto found = points_.find(name);
        if (found == points_.end()) return std::nullopt;
        return found->second;
    }

private:
    std::map<BodyJointName, RecognizedPoint> points_;
};

class BodyPoseRequestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What one run of a request gives: the people found, in the request's order,
// or the error the request completed with.
struct BodyPoseResults {
    std::vector<BodyPoseObservation> observations;
    std::optional<BodyPoseRequestError> error;
};

// Finds people and their body joints in one image, synchronously on the
// caller's thread. Implementations may be called from several threads at once.
class BodyPoseRequest {
public:
    virtual ~BodyPoseRequest() = default;
    // False when the request can never run here (for example its model is missing).
    virtual bool isAvailable() const = 0;
    // Throws BodyPoseRequestError when the request cannot be performed at all.
    virtual BodyPoseResults perform(const PixelBuffer& image) = 0;
};

}  // namespace alignetta
