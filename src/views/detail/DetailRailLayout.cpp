/*
 * Computes the navigation rail's frames at any expansion between collapsed and expanded by linear
 * interpolation of each position and size. Rows come from the static row table. Rows that are not
 * bottom rows stack down from the header, and the bottom rows stack up from the bottom inset, all
 * appended to one list.
 */
#include "views/detail/DetailRailLayout.h"

#include <algorithm>

namespace alignetta {

namespace {

// Linear blend: t = 0 gives the collapsed value and t = 1 the expanded one, so at t = 0.5 the rail
// width is 146.
qreal mix(qreal collapsed, qreal expanded, qreal t) { return collapsed + (expanded - collapsed) * t; }

}  // namespace

const std::vector<DetailRailRow>& detailRailRows() {
    // Quit has no destination, which isBottomRow counts as a bottom row alongside Settings.
    static const std::vector<DetailRailRow> rows{
        {DetailWindowDestination::live, QStringLiteral("Live View"), kit::Symbol::figureSeatedSide, 17},
        {DetailWindowDestination::history, QStringLiteral("History"), kit::Symbol::clockArrowCirclepath, 17},
        {DetailWindowDestination::settings, QStringLiteral("Settings"), kit::Symbol::gearshape, 17},
        {std::nullopt, QStringLiteral("Quit"), kit::Symbol::power, 16},
    };
    return rows;
}

QString detailRailHeaderHelp(bool expanded) {
    return expanded ? QStringLiteral("Collapse navigation") : QStringLiteral("Expand navigation");
}

DetailRailLayout DetailRailLayout::compute(qreal expansion, qreal height) {
    // Out-of-range expansions clamp, so 1.3 lays out as fully expanded.
    const qreal t = std::clamp(expansion, 0.0, 1.0);
    DetailRailLayout layout;
    layout.expansion = t;
    layout.width = mix(kCollapsedWidth, kExpandedWidth, t);
    layout.titleOpacity = t;

    // The header has no side insets: leading when expanded, centred in the
    // rail when collapsed.
    const qreal headerWidth = mix(44, 192, t);
    layout.header = QRectF(mix(kRowSideInset, 0, t), kTopInset, headerWidth, kHeaderHeight);
    // Collapsed, the 47-wide logo is centred in the 44-wide header at x = 14 − 1.5 = 12.5;
    // expanded, it sits at the 16 leading padding from x = 0.
    const qreal logoLeft = mix(layout.header.left() + (headerWidth - kLogoSize) / 2,
                               layout.header.left() + kExpandedRowLeadingPadding, t);
    layout.logo = QRectF(logoLeft, layout.header.top(), kLogoSize, kLogoSize);
    // Titles and the product name get frames only once expansion starts; at 0 they stay empty.
    if (t > 0) {
        const qreal left = layout.logo.right() + kRowLabelGap * t;
        layout.productName = QRectF(left, layout.header.top(),
                                    std::max(0.0, layout.header.right() - kExpandedRowTrailingPadding * t - left),
                                    kHeaderHeight);
    }

    const qreal rowWidth = mix(44, 192, t);
    const auto makeRow = [&](qreal top) {
        Row row;
        row.frame = QRectF(kRowSideInset, top, rowWidth, kRowHeight);
        const qreal iconWidth = mix(kCollapsedIconWidth, kIconColumnWidth, t);
        // The icon centre moves from the middle of a 44-wide row (x = 36) to the middle of the
        // expanded icon column (14 + 16 + 16 = 46).
        const qreal iconCenter = row.frame.left() + mix(rowWidth / 2, kExpandedRowLeadingPadding + kIconColumnWidth / 2, t);
        row.icon = QRectF(iconCenter - iconWidth / 2, top, iconWidth, kRowHeight);
        if (t > 0) {
            const qreal left = row.icon.right() + kRowLabelGap * t;
            row.title = QRectF(left, top, std::max(0.0, row.frame.right() - kExpandedRowTrailingPadding * t - left),
                               kRowHeight);
        }
        row.indicator = QRectF(row.frame.left() + 2 * t, top + (kRowHeight - kIndicatorHeight) / 2, kIndicatorWidth,
                               kIndicatorHeight);
        return row;
    };

    // The first row starts at 8 + 47 + 10 + 12 = 77, and each next row is 56 lower.
    qreal top = layout.header.bottom() + kHeaderBottomInset + kGroupSpacing;
    for (const DetailRailRow& row : detailRailRows()) {
        if (isBottomRow(row)) continue;
        layout.rows.push_back(makeRow(top));
        top += kRowHeight + kGroupSpacing;
    }
    // The bottom group stacks upwards from the bottom inset, in row order.
    std::vector<const DetailRailRow*> lower;
    for (const DetailRailRow& row : detailRailRows()) {
        if (isBottomRow(row)) lower.push_back(&row);
    }
    // Example: for height 600 with two bottom rows, the first starts at 600 − 22 − 88 − 12 = 478
    // and the next at 534.
    qreal lowerTop = height - kBottomInset - qreal(lower.size()) * kRowHeight - qreal(lower.size() - 1) * kGroupSpacing;
    // Top rows come first and bottom rows after them, which matches the table order because the
    // table lists its bottom rows last.
    for (std::size_t i = 0; i < lower.size(); ++i) {
        layout.rows.push_back(makeRow(lowerTop));
        lowerTop += kRowHeight + kGroupSpacing;
    }
    return layout;
}

}  // namespace alignetta
