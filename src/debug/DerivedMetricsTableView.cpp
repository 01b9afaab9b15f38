#include "debug/DerivedMetricsTableView.h"

#include "debug/DebugPainting.h"
#include "views/kit/Theme.h"

#include <QPainter>
#include <QPaintEvent>

namespace alignetta {

namespace {
int tableWidth() {
    int width = 0;
    for (const auto& column : derivedMetricColumns()) width += column.width;
    return width;
}
}  // namespace

DerivedMetricsTableView::DerivedMetricsTableView(QWidget* parent) : QWidget(parent) {}

void DerivedMetricsTableView::setRows(std::vector<DebugMetricRow> rows, bool sessionActive) {
    if (rows == rows_ && sessionActive == sessionActive_) return;
    rows_ = std::move(rows);
    sessionActive_ = sessionActive;
    updateGeometry();
    update();
}

QSize DerivedMetricsTableView::sizeHint() const {
    return {tableWidth() + 2 * kHorizontalPadding,
            2 * kVerticalPadding + kHeaderHeight + 1 + int(rows_.size()) * (kRowHeight + 1)};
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
        painter.setOpacity(cells.opacity);
        const QRectF line(left, y, total, kRowHeight);
        x = left;
        auto cell = [&](int index) {
            const QRectF rect(x, line.top(), columns[index].width, line.height());
            x += columns[index].width;
            return rect;
        };
        const QRectF name = cell(0);
        debugpaint::text(painter, QRectF(name.left(), name.top() + 4, name.width() - 6, 14), row.displayName,
                         debugpaint::caption(QFont::Medium), kit::colors::label);
        debugpaint::text(painter, QRectF(name.left(), name.top() + 18, name.width() - 6, 12), row.helpText,
                         debugpaint::caption2(), debugpaint::secondary());
        const Qt::Alignment trailing = Qt::AlignRight | Qt::AlignVCenter;
        debugpaint::text(painter, cell(1), row.calibrationAvgStdDev, debugpaint::caption(), kit::colors::label, trailing);
        debugpaint::text(painter, cell(2), row.calibrationRange, debugpaint::caption(), kit::colors::label, trailing);
        debugpaint::text(painter, cell(3), cells.live, debugpaint::caption(),
                         cells.liveMissing ? debugpaint::secondary() : kit::colors::label, trailing);
        const QColor deltaColor = cells.deltaTone == DerivedMetricCells::DeltaTone::red ? kit::colors::systemRed
                                                                                         : kit::colors::systemGreen;
        debugpaint::text(painter, cell(4), cells.delta, debugpaint::caption(), deltaColor, trailing);
        debugpaint::text(painter, cell(5), row.signalIndicator, debugpaint::caption(), kit::colors::label,
                         Qt::AlignCenter);
        painter.setOpacity(1.0);
        y += kRowHeight;
        debugpaint::divider(painter, left, y, total, 0.4);
        y += 1;
    }
}

}  // namespace alignetta
