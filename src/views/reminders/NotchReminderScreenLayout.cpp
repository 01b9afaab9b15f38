#include "views/reminders/NotchReminderScreenLayout.h"

#include <algorithm>

namespace alignetta {

namespace NotchReminderScreenLayout {

namespace {

bool hasNotch(const ScreenProvider& screens, const ScreenInfo& screen) {
    if (!screen.displayID || !screens.isBuiltInDisplay(*screen.displayID)) return false;
    if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea) return false;
    const double left = screen.auxiliaryTopLeftArea->width();
    const double right = screen.auxiliaryTopRightArea->width();
    return left > 0 && right > 0 && screen.frame.width() - 20 > left + right;
}

}  // namespace

std::optional<ScreenInfo> notchScreen(const ScreenProvider& screens) {
    const auto main = screens.mainScreen();
    if (main && hasNotch(screens, *main)) return main;
    for (const ScreenInfo& screen : screens.screens()) {
        if (main && screen.identifier == main->identifier) continue;
        if (hasNotch(screens, screen)) return screen;
    }
    return std::nullopt;
}

double cutoutWidth(const ScreenInfo& screen) {
    if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea) return 0;
    return std::max(0.0, screen.frame.width() - screen.auxiliaryTopLeftArea->width() -
                             screen.auxiliaryTopRightArea->width());
}

double notchHeight(const ScreenInfo& screen) {
    if (!screen.auxiliaryTopLeftArea || !screen.auxiliaryTopRightArea) return 24;
    return NotchPillGeometry::notchHeight(cutoutWidth(screen));
}

QRectF overlayFrame(const ScreenInfo& screen) {
    const double height = notchHeight(screen) + bodyHeight;
    return QRectF(screen.frame.center().x() - overlayWidth / 2, screen.frame.top(), overlayWidth, height);
}

}  // namespace NotchReminderScreenLayout

namespace PopupPanelLayout {

QRectF popupFrame(const ScreenProvider& screens) {
    const auto main = screens.mainScreen();
    const QRectF screen = main ? main->frame : QRectF(0, 0, 1440, 900);
    return QRectF(screen.left() + (screen.width() - cardWidth) / 2, screen.top() + topInset, cardWidth, cardHeight);
}

QRectF cardFrame(const QRectF& popupFrame, double width, double height) {
    return QRectF(popupFrame.center().x() - width / 2, popupFrame.top(), width, height);
}

}  // namespace PopupPanelLayout

namespace NotchPillGeometry {

double notchHeight(double cutoutWidth) { return std::clamp(0.22 * cutoutWidth, 24.0, 34.0); }

double horizontalScale(double cutoutWidth, double fullWidth, double progress) {
    const double start = cutoutWidth / std::max(1.0, fullWidth);
    return start + (1 - start) * progress;
}

double opacity(double progress) { return 0.15 + 0.85 * progress; }

}  // namespace NotchPillGeometry

}  // namespace alignetta
