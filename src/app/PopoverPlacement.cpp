/*
 * Pure geometry for the popover's position. topLeft picks an anchor: the icon's rectangle, else a
 * 1×1 rectangle at the click, else a corner by the panel that panelEdge chooses. edgeOf then finds
 * which screen edge that anchor is nearest to, and the popover is put gap pixels off the anchor on
 * the interior side. clampedInto finally keeps the result inside the available area less the
 * margins.
 */
#include "app/PopoverPlacement.h"

#include <algorithm>

namespace alignetta {

namespace {

// The max keeps each range non-empty when the popover is larger than the area, so it then sticks
// to the left or top edge. Example: area left 0, width 100, popover width 150 gives right = max(0,
// -50) = 0, so x becomes 0.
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
    // On ties the order top, bottom, left, right decides. Example: an icon centred at (10, 10) on
    // a screen at the origin has toTop = toLeft = 10, so the result is top.
    const int nearest = std::min({toTop, toBottom, toLeft, toRight});
    if (nearest == toTop) return Edge::top;
    if (nearest == toBottom) return Edge::bottom;
    if (nearest == toLeft) return Edge::left;
    return Edge::right;
}

std::optional<PopoverPlacement::Edge> PopoverPlacement::panelEdge(const QRect& screen, const QRect& available) {
    // Each of the four values is the room the panels take on that side, zero where no panel
    // reduces the available area.
    const int top = available.top() - screen.top();
    const int bottom = screen.bottom() - available.bottom();
    const int left = available.left() - screen.left();
    const int right = screen.right() - available.right();
    // A top panel wins even when a bottom one exists as well.
    if (top > 0) return Edge::top;
    if (bottom > 0) return Edge::bottom;
    // Equal side panels resolve to left.
    if (left > 0 || right > 0) return left >= right ? Edge::left : Edge::right;
    return std::nullopt;
}

QPoint PopoverPlacement::topLeft(const QSize& popover, const QRect& iconGeometry, std::optional<QPoint> clickPosition,
                                 const QRect& screenGeometry, const QRect& availableGeometry) {
    QRect anchor;
    // Trays that report no geometry give an invalid or empty rectangle, which falls through to the
    // click position.
    if (iconGeometry.isValid() && !iconGeometry.isEmpty()) {
        anchor = iconGeometry;
    } else if (clickPosition) {
        anchor = QRect(*clickPosition, QSize(1, 1));
    } else {
        // By the panel, at its tray's end: the right end of a horizontal
        // panel, the bottom end of a vertical one. Without panels, top right.
        const QRect area = availableGeometry.adjusted(margin, margin, -margin, -margin);
        // Width and height arithmetic is used here, not QRect::right(), so that the popover's
        // right edge meets the area's right edge exactly.
        const int right = area.left() + area.width() - popover.width();
        const int bottom = area.top() + area.height() - popover.height();
        QPoint corner(right, area.top());
        switch (panelEdge(screenGeometry, availableGeometry).value_or(Edge::top)) {
        case Edge::top: break;
        case Edge::bottom:
        case Edge::right: corner = {right, bottom}; break;
        case Edge::left: corner = {area.left(), bottom}; break;
        }
        // Clamping matters only when the popover is larger than the margined area.
        return clampedInto(corner, popover, area);
    }

    // Along the panel the popover keeps a margin from the screen's ends; across
    // it, it may touch the panel's edge.
    const int centredX = anchor.center().x() - popover.width() / 2;
    const int centredY = anchor.center().y() - popover.height() / 2;
    const QRect alongX = availableGeometry.adjusted(margin, 0, -margin, 0);
    const QRect alongY = availableGeometry.adjusted(0, margin, 0, -margin);
    switch (edgeOf(anchor, screenGeometry)) {
    // QRect::bottom() is the last row inside the rectangle, hence the +1. Example: an icon at y 0
    // with height 24 has bottom 23, so the popover starts at 24 + 4 = 28.
    case Edge::top: return clampedInto({centredX, anchor.bottom() + 1 + gap}, popover, alongX);
    case Edge::bottom: return clampedInto({centredX, anchor.top() - gap - popover.height()}, popover, alongX);
    case Edge::left: return clampedInto({anchor.right() + 1 + gap, centredY}, popover, alongY);
    case Edge::right: return clampedInto({anchor.left() - gap - popover.width(), centredY}, popover, alongY);
    }
    return {};
}

}  // namespace alignetta
