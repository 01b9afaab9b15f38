#pragma once

#include "appstate/AppState.h"

class QWidget;

namespace alignetta {

// The views hosted by the application's windows, one place for each.
QWidget* makeDetailWindowContent(AppState& appState);
QWidget* makeCalibrationWindowContent(AppState& appState);

}  // namespace alignetta
