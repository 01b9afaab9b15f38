/*
 * Paints the derived-metrics rows as a fixed-width table centred in the widget, and reports a size
 * that grows with each row's wrapped help text. setRows stores the rows and the session flag, then
 * asks for layout and repaint only when either one changed. sizeHint and paintEvent walk the rows
 * with the same rowHeight and one-pixel dividers, so the reported height matches what is drawn.
 */
#include "debug/DerivedMetricsTableView.h"

#include "debug/DebugPainting.h"
#include "views/kit/Theme.h"

#include <QPainter>
#include <QPaintEvent>

namespace alignetta {

namespace {
// Sums the column widths, which gives 620 for the six columns defined with the rows.
int tableWidth() {
    int width = 0;
    for (const auto& column : derivedMetricColumns()) width += column.width;
    return width;
}
// The help text wraps inside the name column; a row grows with it.
constexpr int kNameWidth = 180 - 6;
// Measures the help text wrapped to kNameWidth, 6 less than the name column to leave a gap. The
// 1000-pixel height only bounds the measurement.
int helpHeight(const QString& help) {
    return QFontMetrics(debugpaint::caption2())
        .boundingRect(QRect(0, 0, kNameWidth, 1000), Qt::TextWordWrap, help)
        .height();
}
// The name sits 4 below the top in 14 pixels, the help starts one pixel lower, and 4 pixels follow
// it. A help block 26 high gives 4 + 14 + 1 + 26 + 4 = 49, while shorter help falls back to the
// 34-pixel minimum.
int rowHeight(const DebugMetricRow& row) {
    return std::max(DerivedMetricsTableView::kRowHeight, 4 + 14 + 1 + helpHeight(row.helpText) + 4);
}

}  // namespace

DerivedMetricsTableView::DerivedMetricsTableView(QWidget* parent) : QWidget(parent) {}

// Skipping equal input stops repeated refreshes from forcing a new layout. updateGeometry is
// needed because the row heights, and so sizeHint, depend on the help texts.
void DerivedMetricsTableView::setRows(std::vector<DebugMetricRow> rows, bool sessionActive) {
    if (rows == rows_ && sessionActive == sessionActive_) return;
    rows_ = std::move(rows);
    sessionActive_ = sessionActive;
    updateGeometry();
    update();
}

// Height is the padding above and below, the header, its divider, and each row with its divider:
// with no rows that is 16 + 22 + 1 = 39. The width adds 12 on each side to 620, giving 644.
QSize DerivedMetricsTableView::sizeHint() const {
    int height = 2 * kVerticalPadding + kHeaderHeight + 1;
    for (const DebugMetricRow& row : rows_) height += rowHeight(row) + 1;
    return {tableWidth() + 2 * kHorizontalPadding, height};
}

void DerivedMetricsTableView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const auto& columns = derivedMetricColumns();
    const int total = tableWidth();
    // The stack is centred in the scroll area's width.
    const qreal left = std::max<qreal>(kHorizontalPadding, (width() - total) / 2.0);
    qreal y = kVerticalPadding;

    // The header cells step x by each column's width, the same steps the rows use, so headers and
    // cells line up.
    qreal x = left;
    for (const auto& column : columns) {
        debugpaint::text(painter, QRectF(x, y, column.width, kHeaderHeight), column.header,
                         debugpaint::caption(QFont::DemiBold), debugpaint::secondary(),
                         column.alignment | Qt::AlignVCenter);
        x += column.width;
    }
    y += kHeaderHeight;
    debugpaint::divider(painter, left, y, total);
    y += 1;

    for (const DebugMetricRow& row : rows_) {
        const DerivedMetricCells cells = DerivedMetricCells::of(row, sessionActive_);
        // The opacity covers every cell of the row and is reset before the divider, so a dimmed
        // row's divider still draws at 0.4.
        painter.setOpacity(cells.opacity);
        const int height = rowHeight(row);
        const QRectF line(left, y, total, height);
        x = left;
        // Each call returns the next column's rect and advances x, so cells must be requested in
        // column order, 0 through 5.
        auto cell = [&](int index) {
            const QRectF rect(x, line.top(), columns[index].width, line.height());
            x += columns[index].width;
            return rect;
        };
        const QRectF name = cell(0);
        debugpaint::text(painter, QRectF(name.left(), name.top() + 4, name.width() - 6, 14), row.displayName,
                         debugpaint::caption(QFont::Medium), kit::colors::label);
        painter.setFont(debugpaint::caption2());
        painter.setPen(debugpaint::secondary());
        // The help starts at 19 = 4 + 14 + 1. It is drawn with drawText rather than the eliding
        // helper so that it can wrap over several lines.
        painter.drawText(QRectF(name.left(), name.top() + 19, kNameWidth, height - 19), Qt::TextWordWrap, row.helpText);
        const Qt::Alignment trailing = Qt::AlignRight | Qt::AlignVCenter;
        debugpaint::text(painter, cell(1), row.calibrationAvgStdDev, debugpaint::caption(), kit::colors::label, trailing);
        debugpaint::text(painter, cell(2), row.calibrationRange, debugpaint::caption(), kit::colors::label, trailing);
        debugpaint::text(painter, cell(3), cells.live, debugpaint::caption(),
                         cells.liveMissing ? debugpaint::secondary() : kit::colors::label, trailing);
        // A tone of none also picks green; nothing shows, because the delta text is then empty.
        const QColor deltaColor = cells.deltaTone == DerivedMetricCells::DeltaTone::red ? kit::colors::systemRed
                                                                                         : kit::colors::systemGreen;
        debugpaint::text(painter, cell(4), cells.delta, debugpaint::caption(), deltaColor, trailing);
        debugpaint::text(painter, cell(5), row.signalIndicator, debugpaint::caption(), kit::colors::label,
                         Qt::AlignCenter);
        painter.setOpacity(1.0);
        y += height;
        debugpaint::divider(painter, left, y, total, 0.4);
        y += 1;
    }
}

}  // namespace alignetta
