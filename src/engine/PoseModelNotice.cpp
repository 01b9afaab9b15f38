#include "engine/PoseModelNotice.h"

namespace alignetta {

QString poseModelMissingText() {
    // The detector loads its model once, so a prepared model needs a new start.
    return QStringLiteral("The pose model is missing, so Alignetta cannot see you. Prepare it by running "
                          "\u201Cbash scripts/prepare-models.sh\u201D in the Alignetta source folder, then "
                          "restart Alignetta.");
}

}  // namespace alignetta
