#pragma once

#include <QString>

namespace alignetta::menu {

// The words of the camera permission page. On Linux "denied" means that this
// user may not open the video device, which is granted through the device's
// group rather than a settings pane, so the page says how to get access and
// its button checks again.
namespace cameraPermission {
inline const QString title = QStringLiteral("Camera access required");
inline const QString titleSymbol = QStringLiteral("camera.fill");
inline const QString explanation = QStringLiteral(
    "Alignetta needs camera access to monitor your posture. Please give your user access to the camera in your "
    "system settings, usually by adding it to the \"video\" group (sudo usermod -aG video $USER), then log out "
    "and back in.");
inline const QString recheckTitle = QStringLiteral("I've updated my settings");
inline const QString recheckSymbol = QStringLiteral("arrow.clockwise");
inline const QString stillDenied = QStringLiteral("Still no access \u2014 check the camera's group in your system settings");
inline const QString quitTitle = QStringLiteral("Quit");
inline const QString quitSymbol = QStringLiteral("power");
// How long after a re-check the page looks at the state again.
inline constexpr int recheckDelayMs = 500;
}  // namespace cameraPermission

}  // namespace alignetta::menu
