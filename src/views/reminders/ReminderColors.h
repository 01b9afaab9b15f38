#pragma once

#include "model/Enumerations.h"
#include "views/kit/LinearGradient.h"

#include <QColor>
#include <QPointF>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace alignetta {

// The reminder palette turned into colours. Every card, pill, prompt and icon
// coloured by the user's palette takes its colours from here, so one palette
// looks the same everywhere. Pure functions, callable from any thread.

// A colour read strictly from hex text: exactly six hex digits once the
// non-alphanumeric characters at both ends are removed ("#", blanks).
struct HexColor {
    double red = 0;
    double green = 0;
    double blue = 0;

    static std::optional<HexColor> parse(const QString& text);
};

// A lenient reading for stored stop and picker texts: trims like
// HexColor::parse, reads any number of hex digits and keeps the low 24 bits
// ("#FF9D70FF" is #9D70FF, "FFF" is #000FFF). Anything unreadable, or a value
// beyond 64 bits, is black. Never fails.
QColor colorFromHex(const QString& text);

namespace ReminderPaletteColors {

// Three "#RRGGBB" stops (upper-case), first stop at the gradient's start.
// The custom texts are read only for `custom`, whose stops are the primary
// lightened 18 % towards white, the midpoint of both, and the secondary
// darkened 8 % towards black; unreadable texts fall back to "#FF9D70" and
// "#DB6F8E".
std::array<QString, 3> gradientHexes(ReminderColorPalette palette, const QString& customHex,
                                     const QString& customHexSecondary);
std::array<QColor, 3> gradientColors(ReminderColorPalette palette, const QString& customHex,
                                     const QString& customHexSecondary);
// The three colours evenly spaced, from the top-leading to the
// bottom-trailing corner unless told otherwise.
kit::LinearGradient linearGradient(ReminderColorPalette palette, const QString& customHex,
                                   const QString& customHexSecondary, QPointF start = {0, 0}, QPointF end = {1, 1});

}  // namespace ReminderPaletteColors

// The two-colour gradient of a strain's severity band (green below 26, yellow
// to 50, red above), top-leading to bottom-trailing.
kit::LinearGradient strainBadgeGradient(std::int64_t strain);

}  // namespace alignetta
