#pragma once

#include "platform/Database.h"

#include <QString>

namespace alignetta::history {

// Moves this device's signed-out history ("local:" + device) into `scope`,
// inside the caller's write transaction: the device's aggregates and
// tombstones (merged with rows the target already holds for the same hour,
// and left pending upload), then every posture sample and reminder event of
// the local scope. The caller skips the call when `scope` is the local scope.
void adoptLocalHistory(Database& db, const QString& scope, const QString& device);

}  // namespace alignetta::history
