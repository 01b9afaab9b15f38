/*
 * Converts joint kinds to and from their raw text through one table indexed by the enumerator's
 * value, and finds the first joint of a kind in a list.
 */
#include "model/TrackedJoint.h"

#include <array>

namespace alignetta {

namespace {
// Entries must stay in Kind declaration order, since the cast enumerator is the index.
constexpr std::array<std::string_view, 9> kRawValues = {
    "nose", "leftEye", "rightEye", "leftEar", "rightEar", "leftShoulder", "rightShoulder", "neck", "root"};
}

std::string_view TrackedJoint::rawValue(Kind kind) { return kRawValues[static_cast<size_t>(kind)]; }

std::optional<TrackedJoint::Kind> TrackedJoint::kindFromRawValue(std::string_view raw) {
    for (size_t i = 0; i < kRawValues.size(); ++i) {
        if (kRawValues[i] == raw) return static_cast<Kind>(i);
    }
    return std::nullopt;
}

// Returns null when no joint of that kind is in the list.
const TrackedJoint* firstJoint(const std::vector<TrackedJoint>& joints, TrackedJoint::Kind kind) {
    for (const auto& joint : joints) {
        if (joint.kind == kind) return &joint;
    }
    return nullptr;
}

}  // namespace alignetta
