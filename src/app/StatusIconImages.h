#pragma once

#include <QColor>
#include <QImage>
#include <QString>

#include <cstdint>

namespace alignetta {

// The pictures of the tray icon, drawn with QPainter into QImages so that
// tests can look at their pixels without a tray.
//
// The seated figure is our own drawing; it is 18 x 18 points, recoloured as a
// whole, then trimmed to its visible columns and narrowed to nine tenths of
// its width. The strain badge is a ring in the severity colour with the
// strain number in white. `scale` is the device-pixel ratio the image is
// drawn at (the tray scales the icon to its own size, so drawing at twice the
// size keeps it sharp); sizes stay in points.
namespace StatusIconImages {

inline constexpr int symbolSize = 18;      // the figure before trimming
inline constexpr int strainBadgeSize = 18;
inline constexpr double trimmedWidthFactor = 0.9;

// The figure filled in `color` and trimmed.
QImage figure(const QColor& color, qreal scale = 2.0);

// The figure filled in `fill` inside an `outline` of `outlineWidth` points,
// trimmed: a light figure with a dark outline stands out on light and dark
// panels alike.
inline constexpr double outlineWidth = 1.0;
QImage outlinedFigure(const QColor& fill, const QColor& outline, qreal scale = 2.0);

// The ring with the strain as a number: bold 9 points for one or two digits,
// 8 points for three.
QImage strainBadge(std::int64_t strain, const QColor& ringColor, qreal scale = 2.0);

// The badge's text size for a strain, in points.
int strainBadgeFontPoints(std::int64_t strain);

// Crops `image` to the columns that hold a pixel with non-zero alpha and
// narrows the crop to `trimmedWidthFactor` of its width at full height. An
// empty image, or one without any visible pixel, comes back unchanged.
QImage trimmed(const QImage& image);

}  // namespace StatusIconImages

}  // namespace alignetta
