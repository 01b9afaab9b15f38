#pragma once

#include <QString>

namespace alignetta {

// What Alignetta says when the pose model cannot be loaded: nobody can be
// detected, and how to prepare the model. The same words wherever it shows
// (the calibration's refused start, the calibration sheet, Live View, the
// popover's refused start).
QString poseModelMissingText();

}  // namespace alignetta
