#pragma once

#include <QColor>
#include <QDateTime>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

namespace alignetta {

// One point of the live strain history, oldest first in a history.
struct LivePostureStrainPoint {
    QDateTime timestamp;
    double value = 0;
    bool operator==(const LivePostureStrainPoint&) const = default;
};

// One plotted point, in the sparkline's own coordinates (y grows downwards),
// with the strain clamped to 0..100.
struct PostureStrainChartPoint {
    QPointF location;
    double value = 0;
};

// The chart's fixed settings; the strain card uses these defaults.
struct SparklineStyle {
    double window = 60;  // seconds across the plot's full width
    qreal verticalPadding = 7;
    qreal labelWidth = 22;
    qreal dotDiameter = 7;
    std::vector<double> yAxisLabels{100, 50};
};

// x from labelWidth + 8, y from the padding; never narrower or lower than 1.
QRectF sparklinePlotRect(const QSizeF& size, const SparklineStyle& style = {});
// Height of a strain value: 100 at the plot's top edge, 0 at its bottom.
qreal sparklineY(const QRectF& plot, double value);

// The points to plot: the history, or the current score alone at `now` when
// the history is empty. A single point sits at the left edge; otherwise the
// plot is `window` seconds wide, starting at the first point while the points
// span less than that and ending at the newest point once they span more.
std::vector<PostureStrainChartPoint> sparklineChartPoints(const std::vector<LivePostureStrainPoint>& samples,
                                                          std::optional<double> currentScore, const QDateTime& now,
                                                          const QRectF& plot, const SparklineStyle& style = {});

// The axis label of a guide value: its whole part.
QString sparklineAxisLabel(double value);

struct SparklineContent {
    std::vector<LivePostureStrainPoint> samples;
    std::optional<double> currentScore;
    QColor lineColor;
    QDateTime now;
};

// Draws the whole sparkline into `frame`: background, guide lines and
// labels, the dashed middle line with fewer than two points, else the shaded
// area and the line coloured piece by piece, and the glowing newest dot.
void paintPostureStrainSparkline(QPainter& painter, const QRectF& frame, const SparklineContent& content,
                                 const SparklineStyle& style = {});

}  // namespace alignetta
