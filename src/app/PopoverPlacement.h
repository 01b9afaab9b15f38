#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace alignetta {

// Where the popover opens. Trays sit on any screen edge and some report no
// icon geometry at all (StatusNotifier trays), so the popover is placed next
// to the icon on the side facing the screen's interior when the icon's
// geometry is known, else next to the click position, else in the corner of
// the available area by the panel that most likely holds the tray; in every
// case it is kept inside the available area of the screen. Qt coordinates
// throughout.
struct PopoverPlacement {
    static constexpr int gap = 4;     // between the icon and the popover
    static constexpr int margin = 8;  // from the edges of the available area

    enum class Edge { top, bottom, left, right };

    // The screen edge the icon sits on: the nearest one.
    static Edge edgeOf(const QRect& icon, const QRect& screen);

    // The edge whose panel most likely holds the tray, from the room the
    // panels take (the screen's geometry less its available geometry): a top
    // panel, else a bottom one, else the wider of a left and a right one,
    // the order in which desktops put their tray. None without panels.
    static std::optional<Edge> panelEdge(const QRect& screen, const QRect& available);

    // The popover's top-left corner.
    static QPoint topLeft(const QSize& popover, const QRect& iconGeometry, std::optional<QPoint> clickPosition,
                          const QRect& screenGeometry, const QRect& availableGeometry);
};

}  // namespace alignetta
