/*
 * Turns a unit-space gradient into a brush placed on one concrete rectangle.
 */
#include "views/kit/LinearGradient.h"

#include <QLinearGradient>

namespace alignetta::kit {

QBrush LinearGradient::brush(const QRectF& rect) const {
    if (colors.isEmpty()) return Qt::NoBrush;
    if (colors.size() == 1) return QBrush(colors.front());
    // Maps unit coordinates into rect: (0.5, 1) on a 100×40 rect at (10, 20) gives (60, 60).
    const auto at = [&rect](QPointF unit) {
        return QPointF(rect.left() + unit.x() * rect.width(), rect.top() + unit.y() * rect.height());
    };
    QLinearGradient gradient(at(start), at(end));
    const qsizetype last = colors.size() - 1;
    // Colour i sits at i / last, so three colours land at 0, 0.5 and 1.
    for (qsizetype i = 0; i <= last; ++i) gradient.setColorAt(static_cast<qreal>(i) / last, colors[i]);
    return QBrush(gradient);
}

}  // namespace alignetta::kit
