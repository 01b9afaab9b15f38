/*
 * Pure functions for where the reminder overlays go and how the notch pills open. The cutout width
 * comes from the screen's two auxiliary top areas, and the notch height and overlay frame build on
 * it. The popup frame is centred on the main screen. The pill functions map a presentation
 * progress to a horizontal scale and an opacity.
 */
#include "views/reminders/NotchReminderScreenLayout.h"

#include "model/UserSettings.h"

#include <algorithm>

namespace alignetta {

namespace NotchReminderScreenLayout {

std::optional<ScreenInfo> notchScreen(const ScreenProvider& screens) {
    // The settings' default style asks the same question.
    return UserSettings::notchedBuiltInScreen(screens);
}

double cutoutWidth(const ScreenInfo& screen) {
    // Either area missing gives 0.
    if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea) return 0;
    // Example: a 1512-wide frame with two 655-wide areas gives 202; areas wider than the frame
    // clamp to 0.
    return std::max(0.0, screen.frame.width() - screen.auxiliaryTopLeftArea->width() -
                             screen.auxiliaryTopRightArea->width());
}

double notchHeight(const ScreenInfo& screen) {
    // Without the areas, 24, the same as the clamp's lower bound.
    if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea) return 24;
    return NotchPillGeometry::notchHeight(cutoutWidth(screen));
}

QRectF overlayFrame(const ScreenInfo& screen) {
    // Example: a 200 cutout gives 44, clamped to 34, so the panel is 34 + 67 = 101 high.
    const double height = notchHeight(screen) + bodyHeight;
    return QRectF(screen.frame.center().x() - overlayWidth / 2, screen.frame.top(), overlayWidth, height);
}

}  // namespace NotchReminderScreenLayout

namespace PopupPanelLayout {

QRectF popupFrame(const ScreenProvider& screens) {
    const auto main = screens.mainScreen();
    // Without a main screen, a 1440 × 900 frame at the origin.
    const QRectF screen = main ? main->frame : QRectF(0, 0, 1440, 900);
    return QRectF(screen.left() + (screen.width() - cardWidth) / 2, screen.top() + topInset, cardWidth, cardHeight);
}

QRectF cardFrame(const QRectF& popupFrame, double width, double height) {
    return QRectF(popupFrame.center().x() - width / 2, popupFrame.top(), width, height);
}

}  // namespace PopupPanelLayout

namespace NotchPillGeometry {

// Example: a 100 cutout gives 22 and is raised to 24; a 200 cutout gives 44 and is capped at 34.
double notchHeight(double cutoutWidth) { return std::clamp(0.22 * cutoutWidth, 24.0, 34.0); }

double horizontalScale(double cutoutWidth, double fullWidth, double progress) {
    // max keeps the division defined for a pill of width 0.
    const double start = cutoutWidth / std::max(1.0, fullWidth);
    // Example: cutout 200, full width 500: 0.4 at progress 0, 0.7 at 0.5, 1 at 1. Progress is not
    // clamped.
    return start + (1 - start) * progress;
}

// 0.15 at progress 0, 1 at progress 1.
double opacity(double progress) { return 0.15 + 0.85 * progress; }

}  // namespace NotchPillGeometry

}  // namespace alignetta
