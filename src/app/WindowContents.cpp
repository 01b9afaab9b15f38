#include "app/WindowContents.h"

#include "app/AppWindows.h"
#include "views/detail/UnifiedDetailShellView.h"

namespace alignetta {

QWidget* makeDetailWindowContent(AppState& appState) { return new PosturePopoverView(appState); }

// The calibration flow comes with the calibration views.
QWidget* makeCalibrationWindowContent(AppState&) {
    return makePlaceholderPage(QStringLiteral("Calibrate Posture"));
}

}  // namespace alignetta
