#pragma once

#include "model/UserSettings.h"

#include <QStringList>

namespace alignetta {

// The three gradient stop texts of the settings' reminder palette.
QStringList paletteStopTexts(const UserSettings& settings);

}  // namespace alignetta
