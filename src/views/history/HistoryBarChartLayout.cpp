/*
 * Turns a width and a list of bar data into plot geometry: axis line, baseline, scale labels,
 * guide lines, and one rectangle with a value label for each datum that has a value. Bars sit in
 * equal slots separated by the given spacing. historyXAxisCells splits the label row into equal
 * cells in the same way, but without spacing.
 */
#include "views/history/HistoryBarChartLayout.h"

#include <algorithm>
#include <cstdio>

namespace alignetta {

namespace historychart {

// For example, yOf(50) = 134 - 0.5 * 108 = 80. Values below 0 land on the baseline, and values
// above 100 land on y 26.
double yOf(double value) { return kBaselineY - std::clamp(value, 0.0, 100.0) / 100.0 * kPlotHeight; }

QString wholeNumberText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.0f", value);
    return QString::fromLatin1(text);
}

}  // namespace historychart

using namespace historychart;

HistoryPlotLayout HistoryPlotLayout::compute(double width, const std::vector<HistoryBarDatum>& data,
                                             std::optional<double> fixedBarWidth, double spacing) {
    HistoryPlotLayout layout;
    // At least 1, so a width narrower than the inset still yields a positive plot width.
    layout.plotWidth = std::max(1.0, width - kLeftInset);
    const auto slotCount = double(std::max<std::size_t>(data.size(), 1));
    // With width 334, 24 data and spacing 6, the plot is 300 wide and each slot is (300 - 23 * 6)
    // / 24 = 6.75. An empty list still counts as one slot.
    layout.slotWidth = std::max(1.0, (layout.plotWidth - (slotCount - 1) * spacing) / slotCount);
    // Without a fixed width a bar is 70 % of its slot but never under 6, and either way it is
    // never wider than the slot. A 6.75 slot gives max(6, 4.725) = 6, and a fixed 14 is cut to
    // 6.75.
    layout.barWidth = std::min(layout.slotWidth, fixedBarWidth.value_or(std::max(6.0, 0.7 * layout.slotWidth)));

    layout.axisLine = QRectF(kAxisLineX - 0.5, kTopInset, 1, kPlotHeight);
    layout.baseline = QRectF(kLeftInset, kBaselineY - 0.5, layout.plotWidth, 1);
    for (const double value : {100.0, 50.0, 25.0, 0.0}) {
        layout.scaleLabels.push_back({wholeNumberText(value), QPointF(kLabelColumnWidth / 2, yOf(value))});
    }
    layout.guideLineYs = {yOf(25), yOf(50)};

    for (std::size_t i = 0; i < data.size(); ++i) {
        const HistoryBarDatum& datum = data[i];
        // Skipping here keeps the index, so the next bar stays in its own slot.
        if (!datum.value) continue;
        const double value = *datum.value;
        const double centerX = layout.slotCenterX(i, spacing);
        // At least 2 high, so a value of 0 still shows as a sliver from y 132 to 134.
        const double height = std::max(kMinimumBarHeight, std::clamp(value, 0.0, 100.0) / 100.0 * kPlotHeight);
        HistoryPlotBar bar;
        bar.id = datum.id;
        bar.color = datum.color;
        bar.rect = QRectF(centerX - layout.barWidth / 2, kBaselineY - height, layout.barWidth, height);
        bar.valueLabel = wholeNumberText(value);
        // The label sits 8 above the bar's top but never above y 8. A value of 100 puts the top at
        // 26 and the label at 18.
        bar.valueLabelCenter = QPointF(centerX, std::max(kValueLabelGap, kBaselineY - height - kValueLabelGap));
        layout.bars.push_back(bar);
    }
    return layout;
}

double HistoryPlotLayout::slotCenterX(std::size_t index, double spacing) const {
    // For slot 2 of the example above: 34 + 2 * 12.75 + 3.375 = 62.875.
    return kLeftInset + double(index) * (slotWidth + spacing) + slotWidth / 2;
}

std::vector<HistoryXAxisCell> historyXAxisCells(double width, const QStringList& labels) {
    std::vector<HistoryXAxisCell> cells;
    const qsizetype count = labels.size();
    // An empty list yields no cells; the max only keeps the division defined.
    const double cellWidth = width / double(std::max<qsizetype>(count, 1));
    for (qsizetype i = 0; i < count; ++i) {
        Qt::Alignment alignment = Qt::AlignHCenter;
        // A single label is aligned leading, because the first-label test is checked first.
        if (i == 0) {
            alignment = Qt::AlignLeft;
        } else if (i == count - 1) {
            alignment = Qt::AlignRight;
        }
        cells.push_back({labels[i], QRectF(double(i) * cellWidth, 0, cellWidth, kXAxisHeight),
                         alignment | Qt::AlignVCenter});
    }
    return cells;
}

}  // namespace alignetta
