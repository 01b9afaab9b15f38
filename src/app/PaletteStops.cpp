#include "app/PaletteStops.h"

namespace alignetta {

// Stand-in until the reminder palettes land: the default palette's flat stops.
QStringList paletteStopTexts(const UserSettings&) {
    return {QStringLiteral("#FBF9F1"), QStringLiteral("#FBF9F1"), QStringLiteral("#FBF9F1")};
}

}  // namespace alignetta
