/*
 * Legend items measure and paint themselves. HistorySeverityLegend builds three 11-point items
 * each time it is asked and lays them out left to right. The chart widget keeps a
 * HistoryChartContent, and setContent fixes the widget's height either to one caption line (when
 * there is an empty-text message) or to chartHeight. paintChart takes its geometry from
 * HistoryPlotLayout::compute and historyXAxisCells. It paints from top to bottom: rules, scale
 * labels, dashed guides, bars with their values, x-axis labels, then the legend.
 */
#include "views/history/UnifiedHistoryBarChart.h"

#include "views/history/HistoryBarChartLayout.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace alignetta {

using namespace historychart;

namespace {

constexpr qreal kLegendDot = 6;
constexpr qreal kLegendDotGap = 4;
constexpr qreal kLegendSpacing = 8;

QFont legendFont(qreal size) { return kit::font(size, QFont::Normal); }

}  // namespace

qreal HistoryLegendItem::width() const {
    // Dot, gap, then the label's advance in the item's font size.
    return kLegendDot + kLegendDotGap + QFontMetricsF(legendFont(fontSize)).horizontalAdvance(label);
}

// The height uses the font line only, never the label text, so every item with the same font size
// is equally tall.
qreal HistoryLegendItem::height() const { return std::max(kLegendDot, QFontMetricsF(legendFont(fontSize)).height()); }

void HistoryLegendItem::paint(QPainter& painter, qreal x, qreal centerY) const {
    // save and restore keep this item's pen, brush and font from leaking into the caller's
    // painter, which may draw further items.
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(x, centerY - kLegendDot / 2, kLegendDot, kLegendDot));
    const QFont font = legendFont(fontSize);
    const qreal lineHeight = QFontMetricsF(font).height();
    painter.setFont(font);
    painter.setPen(kit::colors::secondaryLabel);
    // The 1000-point box only gives the left-aligned single line room to run; the item's own width
    // comes from width().
    painter.drawText(QRectF(x + kLegendDot + kLegendDotGap, centerY - lineHeight / 2, 1000, lineHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
    painter.restore();
}

// Built anew on every call, so height() and paint() each make their own copies.
std::vector<HistoryLegendItem> HistorySeverityLegend::items() {
    return {{kit::colors::systemGreen, QStringLiteral("Low"), 11},
            {kit::colors::systemYellow, QStringLiteral("Moderate"), 11},
            {kit::colors::systemRed, QStringLiteral("High"), 11}};
}

// All three items use size 11, so the first one's height, rounded up, stands for the row.
qreal HistorySeverityLegend::height() { return std::ceil(items().front().height()); }

void HistorySeverityLegend::paint(QPainter& painter, qreal x, qreal centerY) {
    for (const HistoryLegendItem& item : items()) {
        item.paint(painter, x, centerY);
        // Each next entry starts after the previous one's width plus 8 points.
        x += item.width() + kLegendSpacing;
    }
}

UnifiedHistoryBarChart::UnifiedHistoryBarChart(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Sets the content at once so the fixed height is in place before the first layout pass.
    setContent({});
}

void UnifiedHistoryBarChart::setContent(HistoryChartContent content) {
    content_ = std::move(content);
    if (content_.emptyText) {
        // One caption line, rounded up, is all the message needs.
        setFixedHeight(int(std::ceil(QFontMetricsF(kit::font(kit::TextStyle::caption)).height())));
    } else {
        setFixedHeight(chartHeight());
    }
    // The accessible name is the message, or an empty string while the chart is shown.
    setAccessibleName(content_.emptyText.value_or(QString()));
    update();
}

int UnifiedHistoryBarChart::chartHeight() {
    return int(std::ceil(kPlotAreaHeight + kVerticalSpacing + kXAxisHeight + kVerticalSpacing +
                         HistorySeverityLegend::height()));
}

// Reports the height that setContent pinned, so the hint follows the content.
QSize UnifiedHistoryBarChart::sizeHint() const { return {400, height()}; }

QSize UnifiedHistoryBarChart::minimumSizeHint() const { return {0, height()}; }

void UnifiedHistoryBarChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (content_.emptyText) {
        paintEmptyText(painter);
    } else {
        paintChart(painter);
    }
}

void UnifiedHistoryBarChart::paintEmptyText(QPainter& painter) const {
    painter.setFont(kit::font(kit::TextStyle::caption));
    painter.setPen(kit::colors::secondaryLabel);
    painter.drawText(QRectF(rect()), Qt::AlignCenter | Qt::TextSingleLine, *content_.emptyText);
}

void UnifiedHistoryBarChart::paintChart(QPainter& painter) const {
    const HistoryPlotLayout layout =
        HistoryPlotLayout::compute(width(), content_.bars, content_.barWidth, content_.spacing);
    const QColor rule = kit::withOpacity(kit::colors::secondaryLabel, 0.6);
    // The axis line and baseline are filled as thin rectangles computed by the layout.
    painter.fillRect(layout.axisLine, rule);
    painter.fillRect(layout.baseline, rule);

    const QFont scaleFont = kit::font(11, QFont::Normal);
    const qreal scaleLineHeight = QFontMetricsF(scaleFont).height();
    painter.setFont(scaleFont);
    painter.setPen(kit::colors::secondaryLabel);
    for (const HistoryScaleLabel& label : layout.scaleLabels) {
        // Each scale label gets a kLabelColumnWidth-wide box centred on its point. Right alignment
        // lines the numbers up on the column's right edge.
        const QRectF frame(label.center.x() - kLabelColumnWidth / 2, label.center.y() - scaleLineHeight / 2,
                           kLabelColumnWidth, scaleLineHeight);
        painter.drawText(frame, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, label.text);
    }

    // The dash pattern is measured in pen widths; at width 1 it means 4 points on and 4 points
    // off.
    QPen guide(kit::withOpacity(kit::colors::secondaryLabel, 0.5), 1, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
    guide.setDashPattern({4, 4});
    guide.setMiterLimit(10);
    painter.setPen(guide);
    // The guides run across the plot width only, starting after the left inset.
    for (const double y : layout.guideLineYs) painter.drawLine(QPointF(kLeftInset, y), QPointF(kLeftInset + layout.plotWidth, y));

    const QFont valueFont = kit::font(11, QFont::DemiBold);
    const qreal valueLineHeight = QFontMetricsF(valueFont).height();
    painter.setFont(valueFont);
    for (const HistoryPlotBar& bar : layout.bars) {
        painter.setPen(kit::colors::secondaryLabel);
        // The value sits centred in an 80-point box around its centre point, above the bar.
        painter.drawText(QRectF(bar.valueLabelCenter.x() - 40, bar.valueLabelCenter.y() - valueLineHeight / 2, 80,
                                valueLineHeight),
                         Qt::AlignCenter | Qt::TextSingleLine, bar.valueLabel);
        kit::fillRoundedRect(painter, bar.rect, kBarCornerRadius, bar.color);
    }

    // The x-axis row spans the plot exactly; its labels may spill past their
    // cells, never wrap.
    const qreal axisTop = kPlotAreaHeight + kVerticalSpacing;
    const QFont axisFont = kit::font(10, QFont::Normal);
    painter.setFont(axisFont);
    painter.setPen(kit::colors::secondaryLabel);
    for (const HistoryXAxisCell& cell : historyXAxisCells(layout.plotWidth, content_.xAxisLabels)) {
        if (cell.text.isEmpty()) continue;
        // Cells are given relative to the plot, so they are shifted by the left inset and down to
        // the axis row.
        QRectF frame = cell.cell.translated(kLeftInset, axisTop);
        const qreal textWidth = QFontMetricsF(axisFont).horizontalAdvance(cell.text);
        if (textWidth > frame.width()) {
            // Widen around the cell so the alignment anchor stays put.
            const qreal extra = textWidth - frame.width();
            // Example: a 40-point cell with text 60 wide gives extra 20. A left-aligned cell grows
            // 20 to the right, a right-aligned one grows 20 to the left, and a centred one grows
            // 10 on each side.
            if (cell.alignment & Qt::AlignLeft) frame.setRight(frame.right() + extra);
            else if (cell.alignment & Qt::AlignRight) frame.setLeft(frame.left() - extra);
            else frame.adjust(-extra / 2, 0, extra / 2, 0);
        }
        // TextDontClip lets text still too wide for its frame draw past it instead of being cut
        // off.
        painter.drawText(frame, int(cell.alignment) | Qt::TextSingleLine | Qt::TextDontClip, cell.text);
    }

    const qreal legendTop = axisTop + kXAxisHeight + kVerticalSpacing;
    // The legend is left-aligned with the plot and centred vertically in its row below the axis
    // labels.
    HistorySeverityLegend::paint(painter, kLeftInset, legendTop + HistorySeverityLegend::height() / 2);
}

}  // namespace alignetta
