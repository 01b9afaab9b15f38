#pragma once

#include <QString>

namespace alignetta {

// What the pages say when the pose model cannot be loaded: nobody can be
// detected, and how to prepare the model. The same words wherever it shows
// (calibration, Live View, the popover's refused start).
QString poseModelMissingText();

}  // namespace alignetta
