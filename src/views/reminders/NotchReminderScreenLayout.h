#pragma once

#include "platform/ScreenProvider.h"

#include <QRectF>

#include <optional>

namespace alignetta {

// Where the overlay panels go. Frames are Qt's: device-independent pixels,
// origin at the top left of the virtual desktop, y growing downwards; each
// frame includes its screen's own origin, so a panel lands on the screen it
// was computed for even when that screen does not start at (0, 0).
// Stateless: every call reads the screens again.
namespace NotchReminderScreenLayout {

inline constexpr double overlayWidth = 317;
inline constexpr double bodyHeight = 67;

// The screen with a camera notch: the main screen first, then the others in
// the system's order; it must be the built-in display, have both areas
// beside the camera housing, both wider than 0, and be more than 20 wider
// than the two together.
std::optional<ScreenInfo> notchScreen(const ScreenProvider& screens);
// Width of the camera housing between the two areas; 0 without them.
double cutoutWidth(const ScreenInfo& screen);
// Height of the pill's notch band: 0.22 × cutout, within 24 ... 34; 24
// without the areas.
double notchHeight(const ScreenInfo& screen);
// The notch panel: 317 wide, notch band + 67 high, centred on the screen and
// hanging from its top edge.
QRectF overlayFrame(const ScreenInfo& screen);

}  // namespace NotchReminderScreenLayout

// The floating card's place: 288 × 118, centred horizontally on the main
// screen, its top edge 60 below the screen's top. Without a main screen, the
// place on a 1440 × 900 screen at (0, 0).
namespace PopupPanelLayout {

inline constexpr double cardWidth = 288;
inline constexpr double cardHeight = 118;
inline constexpr double topInset = 60;

QRectF popupFrame(const ScreenProvider& screens);
// A card of another size around the same top-centre point.
QRectF cardFrame(const QRectF& popupFrame, double width, double height);

}  // namespace PopupPanelLayout

// The notch pills' geometry.
namespace NotchPillGeometry {

// 0.22 × cutout width, within 24 ... 34.
double notchHeight(double cutoutWidth);
// Horizontal scale about the centre of a pill `fullWidth` wide that opens
// from the cutout: s + (1 − s) × progress, s = cutout / max(1, fullWidth).
double horizontalScale(double cutoutWidth, double fullWidth, double progress);
// 0.15 + 0.85 × progress.
double opacity(double progress);

// The recalibration pill: 2.5 × the cutout wide, 44 high.
inline constexpr double miniHeight = 44;
inline double miniWidth(double cutoutWidth) { return 2.5 * cutoutWidth; }

}  // namespace NotchPillGeometry

}  // namespace alignetta
