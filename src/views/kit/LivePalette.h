#pragma once

#include <QColor>

namespace alignetta::kit {

// The Live View page's own dark look, shared by its cards, the calibration
// flow's cards and the feature detection status line wherever that line is
// shown. Each colour is made once, in sRGB at full opacity, and never changes.

// #1E2228: the background of the whole Live View page.
const QColor& livePageBackground();
// #292B30: the fill of the card surface, slightly lighter than the page.
const QColor& liveCardFill();
// (0.45, 0.93, 0.32): the Start control, the "LIVE" dot, the all-clear colour
// of the status line and the low end of the strain ramp.
const QColor& liveAccentGreen();

}  // namespace alignetta::kit
