/*
 * Each accessor builds its colour once in a function-local static on first call and returns a
 * reference that stays valid for the program's life.
 */
#include "views/kit/LivePalette.h"

namespace alignetta::kit {

const QColor& livePageBackground() {
    static const QColor color = QColor::fromRgb(30, 34, 40);
    return color;
}

const QColor& liveCardFill() {
    static const QColor color = QColor::fromRgb(41, 43, 48);
    return color;
}

const QColor& liveAccentGreen() {
    static const QColor color = QColor::fromRgbF(0.45f, 0.93f, 0.32f);
    return color;
}

}  // namespace alignetta::kit
