/*
 * Lays out and paints the strain sparkline, working in coordinates local to the frame it is given.
 * sparklinePlotRect reserves a label column on the left and room for half the dot plus a margin on
 * the right. sparklineChartPoints turns timestamped samples into plot positions across a sliding
 * time window. paintPostureStrainSparkline translates a saved painter to the frame and draws the
 * background, guides, line and newest dot from those two results. Values pass through clampedScore
 * before plotting, and each line segment takes its colour from strainGaugeColor.
 */
#include "views/live/PostureStrainSparkline.h"

#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"
#include "views/live/StrainGauge.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace alignetta {

// With the default style in a 200 x 60 frame, left = 22 + 8 = 30 and right = 3.5 + 3 = 6.5, which
// gives a plot at (30, 7) sized 163.5 x 46.
QRectF sparklinePlotRect(const QSizeF& size, const SparklineStyle& style) {
    const qreal left = style.labelWidth + 8;
    const qreal right = style.dotDiameter / 2 + 3;
    return {left, style.verticalPadding, std::max<qreal>(1, size.width() - left - right),
            std::max<qreal>(1, size.height() - 2 * style.verticalPadding)};
}

// The value is inverted because screen y grows downwards: in a plot with top 7 and height 46, the
// value 50 lands at y 30. Values outside 0..100 fall outside the plot, so sparklineChartPoints
// clamps them first.
qreal sparklineY(const QRectF& plot, double value) { return plot.top() + plot.height() * (100 - value) / 100; }

std::vector<PostureStrainChartPoint> sparklineChartPoints(const std::vector<LivePostureStrainPoint>& samples,
                                                          std::optional<double> currentScore, const QDateTime& now,
                                                          const QRectF& plot, const SparklineStyle& style) {
    // The samples are copied so the fallback point can be added without touching the caller's
    // history.
    std::vector<LivePostureStrainPoint> points = samples;
    if (points.empty() && currentScore) points.push_back({now, *currentScore});
    std::vector<PostureStrainChartPoint> chart;
    if (points.empty()) return chart;
    // A single point has no time span to scale by, so it is pinned to the plot's left edge.
    if (points.size() == 1) {
        const double value = clampedScore(points.front().value);
        chart.push_back({QPointF(plot.left(), sparklineY(plot, value)), value});
        return chart;
    }
    const double startSeconds = points.front().timestamp.toMSecsSinceEpoch() / 1000.0;
    const double endSeconds = points.back().timestamp.toMSecsSinceEpoch() / 1000.0;
    // With a window of 60, samples from t=100 to t=130 span 30, so the origin is 100 and the
    // newest point sits at half width. Samples from 100 to 190 span 90, so the origin is 130.
    const double span = std::max(0.0, endSeconds - startSeconds);
    const double origin = style.window > span ? startSeconds : endSeconds - style.window;
    for (const LivePostureStrainPoint& point : points) {
        const double seconds = point.timestamp.toMSecsSinceEpoch() / 1000.0;
        // The clamp pins every sample older than the origin onto the left edge rather than drawing
        // it outside the plot.
        const double fraction = std::clamp((seconds - origin) / style.window, 0.0, 1.0);
        const double value = clampedScore(point.value);
        chart.push_back({QPointF(plot.left() + plot.width() * fraction, sparklineY(plot, value)), value});
    }
    return chart;
}

// std::trunc drops the fraction toward zero, so 49.9 is labelled "49" and -0.5 is labelled "0".
QString sparklineAxisLabel(double value) { return QString::number(static_cast<long long>(std::trunc(value))); }

void paintPostureStrainSparkline(QPainter& painter, const QRectF& frame, const SparklineContent& content,
                                 const SparklineStyle& style) {
    // This is paired with the restore at the end. The translate makes the frame's top-left the
    // origin, which is what the plot rect and points assume.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(frame.topLeft());
    const QRectF bounds(QPointF(0, 0), frame.size());
    const QRectF plot = sparklinePlotRect(frame.size(), style);

    kit::fillRoundedRect(painter, bounds, 8, kit::black(0.1));
    kit::strokeRoundedRect(painter, bounds, 8, kit::white(0.06), 1);

    // The guide lines are drawn before the labels and the data so that the line and the dot paint
    // over them.
    painter.setPen(QPen(kit::white(0.055), 1, Qt::SolidLine, Qt::FlatCap));
    for (double value : style.yAxisLabels) {
        const qreal y = sparklineY(plot, value);
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
    }
    QFont labelFont = kit::font(8, QFont::DemiBold, kit::FontDesign::rounded);
    painter.setFont(labelFont);
    painter.setPen(kit::withOpacity(kit::colors::secondaryLabel, 0.72));
    for (double value : style.yAxisLabels) {
        const qreal y = sparklineY(plot, value);
        // Each label sits in a 12-high box centred on its guide's y, right-aligned inside the
        // labelWidth column to the left of the plot.
        painter.drawText(QRectF(0, y - 6, style.labelWidth, 12), Qt::AlignRight | Qt::AlignVCenter,
                         sparklineAxisLabel(value));
    }

    const std::vector<PostureStrainChartPoint> points =
        sparklineChartPoints(content.samples, content.currentScore, content.now, plot, style);
    // Fewer than two points cannot form a line, so a dashed placeholder runs across the middle
    // instead. A single point still gets its dot below.
    if (points.size() < 2) {
        QPen dashed(kit::white(0.14), 2, Qt::CustomDashLine, Qt::RoundCap);
        // Qt dash patterns are in pen-width units, so with a width of 2 this is 3 px on and 5 px
        // off.
        dashed.setDashPattern({3.0 / 2, 5.0 / 2});  // in units of the pen width
        painter.setPen(dashed);
        const qreal middle = plot.top() + plot.height() / 2;
        painter.drawLine(QPointF(plot.left(), middle), QPointF(plot.right(), middle));
    } else {
        // The area starts at the plot bottom under the first point, follows the points, and drops
        // back to the bottom under the last point before closing.
        QPainterPath area(QPointF(points.front().location.x(), plot.bottom()));
        for (const PostureStrainChartPoint& point : points) area.lineTo(point.location);
        area.lineTo(points.back().location.x(), plot.bottom());
        area.closeSubpath();
        // The gradient spans the whole frame height rather than the area's height, so the shade at
        // a given y does not depend on how high the line peaks.
        QLinearGradient shade(bounds.topLeft(), bounds.bottomLeft());
        shade.setColorAt(0, kit::white(0.055));
        shade.setColorAt(1, kit::white(0.01));
        painter.fillPath(area, shade);
        // Each segment is coloured by the strain at its starting point, so the colour changes in
        // steps from sample to sample.
        for (std::size_t i = 0; i + 1 < points.size(); ++i) {
            painter.setPen(QPen(kit::withOpacity(strainGaugeColor(points[i].value), 0.95), 2.5, Qt::SolidLine,
                                Qt::RoundCap, Qt::RoundJoin));
            painter.drawLine(points[i].location, points[i + 1].location);
        }
    }
    // The newest point gets a dot even when there is only one point. It uses content.lineColor
    // rather than the ramp colour.
    if (!points.empty()) {
        const QPointF centre = points.back().location;
        const qreal radius = style.dotDiameter / 2;
        QPainterPath dot;
        dot.addEllipse(centre, radius, radius);
        kit::paintShadow(painter, dot, kit::withOpacity(content.lineColor, 0.45), 5);
        painter.fillPath(dot, content.lineColor);
    }
    painter.restore();
}

}  // namespace alignetta
