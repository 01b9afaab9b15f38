/*
 * Builds the widget hosted by each application window from the shared application state;
 * calibration content comes from the calibration flow's own factory.
 */
#include "app/WindowContents.h"

#include "views/calibration/AppStateCalibrationEnvironment.h"
#include "app/AppWindows.h"
#include "views/detail/UnifiedDetailShellView.h"

namespace alignetta {

QWidget* makeDetailWindowContent(AppState& appState) { return new PosturePopoverView(appState); }

QWidget* makeCalibrationWindowContent(AppState& appState) { return makeCalibrationFlowWindowContent(appState); }

}  // namespace alignetta
