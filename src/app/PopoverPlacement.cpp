#include "app/PopoverPlacement.h"

#include <algorithm>

namespace alignetta {

namespace {

QPoint clampedInto(QPoint position, const QSize& size, const QRect& area) {
    const int right = std::max(area.left(), area.left() + area.width() - size.width());
    const int bottom = std::max(area.top(), area.top() + area.height() - size.height());
    return {std::clamp(position.x(), area.left(), right), std::clamp(position.y(), area.top(), bottom)};
}

}  // namespace

PopoverPlacement::Edge PopoverPlacement::edgeOf(const QRect& icon, const QRect& screen) {
    const QPoint c = icon.center();
    const int toTop = c.y() - screen.top();
    const int toBottom = screen.bottom() - c.y();
    const int toLeft = c.x() - screen.left();
    const int toRight = screen.right() - c.x();
    const int nearest = std::min({toTop, toBottom, toLeft, toRight});
    if (nearest == toTop) return Edge::top;
    if (nearest == toBottom) return Edge::bottom;
    if (nearest == toLeft) return Edge::left;
    return Edge::right;
}

QPoint PopoverPlacement::topLeft(const QSize& popover, const QRect& iconGeometry, std::optional<QPoint> clickPosition,
                                 const QRect& screenGeometry, const QRect& availableGeometry) {
    QRect anchor;
    if (iconGeometry.isValid() && !iconGeometry.isEmpty()) {
        anchor = iconGeometry;
    } else if (clickPosition) {
        anchor = QRect(*clickPosition, QSize(1, 1));
    } else {
        const QRect area = availableGeometry.adjusted(margin, margin, -margin, -margin);
        return clampedInto({area.left() + area.width() - popover.width(), area.top()}, popover, area);
    }

    // Along the panel the popover keeps a margin from the screen's ends; across
    // it, it may touch the panel's edge.
    const int centredX = anchor.center().x() - popover.width() / 2;
    const int centredY = anchor.center().y() - popover.height() / 2;
    const QRect alongX = availableGeometry.adjusted(margin, 0, -margin, 0);
    const QRect alongY = availableGeometry.adjusted(0, margin, 0, -margin);
    switch (edgeOf(anchor, screenGeometry)) {
    case Edge::top: return clampedInto({centredX, anchor.bottom() + 1 + gap}, popover, alongX);
    case Edge::bottom: return clampedInto({centredX, anchor.top() - gap - popover.height()}, popover, alongX);
    case Edge::left: return clampedInto({anchor.right() + 1 + gap, centredY}, popover, alongY);
    case Edge::right: return clampedInto({anchor.left() - gap - popover.width(), centredY}, popover, alongY);
    }
    return {};
}

}  // namespace alignetta
