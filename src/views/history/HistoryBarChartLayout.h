#pragma once

#include "views/history/HistoryChartBuilders.h"

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace alignetta {

// The geometry of the history bar chart's plot area, in the plot's own
// coordinates (origin top left, y down). The plot is 144 high; 100 % stands
// at y 26 and 0 % on the baseline at y 134; the y-axis label column takes the
// first 24 points and the axis line stands in the 10-point gap after it.
namespace historychart {
inline constexpr double kLabelColumnWidth = 24;
inline constexpr double kLeftInset = 34;
inline constexpr double kAxisLineX = 29;
inline constexpr double kPlotAreaHeight = 144;
inline constexpr double kTopInset = 26;
inline constexpr double kPlotHeight = 108;
inline constexpr double kBaselineY = 134;
inline constexpr double kValueLabelGap = 8;
inline constexpr double kMinimumBarHeight = 2;
inline constexpr double kBarCornerRadius = 2;
inline constexpr double kVerticalSpacing = 6;
inline constexpr double kXAxisHeight = 14;

// y of a value, clamped to 0-100 first.
double yOf(double value);
// "%.0f" of a value: the printf rounding (halves to even), a full stop in
// every language.
QString wholeNumberText(double value);
}  // namespace historychart

struct HistoryPlotBar {
    QUuid id;
    QRectF rect;  // stands on the baseline
    QColor color;
    QString valueLabel;
    QPointF valueLabelCenter;
};

struct HistoryScaleLabel {
    QString text;
    QPointF center;  // of its 24-wide frame; the text is right-aligned in it
};

struct HistoryPlotLayout {
    double plotWidth = 1;
    double slotWidth = 1;
    double barWidth = 1;
    QRectF axisLine;
    QRectF baseline;
    std::vector<HistoryScaleLabel> scaleLabels;  // 100, 50, 25, 0
    std::vector<double> guideLineYs;             // 25, 50
    std::vector<HistoryPlotBar> bars;            // only data with a value

    // Lays out the bars in a plot area `width` wide. Every datum takes a slot,
    // so a datum without a value leaves a gap that the next bar keeps.
    static HistoryPlotLayout compute(double width, const std::vector<HistoryBarDatum>& data,
                                     std::optional<double> fixedBarWidth, double spacing);
    // The centre x of slot `index` in this layout.
    double slotCenterX(std::size_t index, double spacing) const;
};

// One label of the x-axis row: its cell and how the text sits in it (the
// first leading, the last trailing, the others centred). A text wider than
// its cell is drawn past the cell's edges, never wrapped or cut.
struct HistoryXAxisCell {
    QString text;
    QRectF cell;
    Qt::Alignment alignment;
};

std::vector<HistoryXAxisCell> historyXAxisCells(double width, const QStringList& labels);

}  // namespace alignetta
