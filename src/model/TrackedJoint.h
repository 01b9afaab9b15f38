#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace alignetta {

// One detected joint. Coordinates are fractions of the whole frame with the
// origin at the bottom left (y grows upward).
struct TrackedJoint {
    enum class Kind { nose, leftEye, rightEye, leftEar, rightEar, leftShoulder, rightShoulder, neck, root };

    Kind kind = Kind::nose;
    double x = 0;
    double y = 0;
    std::optional<double> z;
    double confidence = 0;

    // The raw value is the case name; parsing is exact and case-sensitive.
    static std::string_view rawValue(Kind kind);
    static std::optional<Kind> kindFromRawValue(std::string_view raw);
};

// The first joint of that kind, as readers of joint lists take it.
const TrackedJoint* firstJoint(const std::vector<TrackedJoint>& joints, TrackedJoint::Kind kind);

}  // namespace alignetta
