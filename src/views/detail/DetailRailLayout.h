#pragma once

#include "appstate/AppState.h"
#include "views/kit/Symbols.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace alignetta {

// One row of the navigation rail: a page of the detail window, or Quit
// (no destination).
struct DetailRailRow {
    std::optional<DetailWindowDestination> destination;
    QString title;
    kit::Symbol symbol;
    qreal iconSize = 17;
};

// The rows in display order: Live View and History at the top, Settings and
// Quit at the bottom.
const std::vector<DetailRailRow>& detailRailRows();
inline bool isBottomRow(const DetailRailRow& row) {
    return !row.destination || *row.destination == DetailWindowDestination::settings;
}

// The geometry of the rail in its own coordinates, at an expansion from 0
// (collapsed: 72 wide, icons only) to 1 (expanded: 220 wide, with titles).
// Values between are the frames of the 0.18 s animation; titles and the
// product name fade with the expansion.
struct DetailRailLayout {
    static constexpr qreal kCollapsedWidth = 72;
    static constexpr qreal kExpandedWidth = 220;
    static constexpr qreal kRowSideInset = 14;
    static constexpr qreal kRowHeight = 44;
    static constexpr qreal kHeaderHeight = 47;
    static constexpr qreal kLogoSize = 47;  // expandedLogoSize, and the collapsed logo too
    static constexpr qreal kGroupSpacing = 12;
    static constexpr qreal kTopInset = 8;
    static constexpr qreal kHeaderBottomInset = 10;
    static constexpr qreal kBottomInset = 22;
    static constexpr qreal kIconColumnWidth = 32;  // iconColumnWidth, expanded
    static constexpr qreal kCollapsedIconWidth = 20;
    static constexpr qreal kExpandedRowLeadingPadding = 16;
    static constexpr qreal kExpandedRowTrailingPadding = 10;
    static constexpr qreal kRowLabelGap = 12;
    static constexpr qreal kSelectionRadius = 12;
    static constexpr qreal kIndicatorWidth = 3;
    static constexpr qreal kIndicatorHeight = 22;

    struct Row {
        QRectF frame;      // the click target
        QRectF icon;       // the symbol's frame
        QRectF title;      // empty while collapsed
        QRectF indicator;  // the selection capsule at the leading edge
    };

    qreal expansion = 0;
    qreal width = kCollapsedWidth;
    QRectF header;
    QRectF logo;
    QRectF productName;  // empty while collapsed
    qreal titleOpacity = 0;
    std::vector<Row> rows;  // in detailRailRows() order

    static DetailRailLayout compute(qreal expansion, qreal height);
};

// The header button's tooltip and accessible name.
QString detailRailHeaderHelp(bool expanded);

}  // namespace alignetta
