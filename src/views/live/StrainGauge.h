#pragma once

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

class QPainter;

namespace alignetta {

// The 270-degree gauges of the Live View page. Places on the gauge's circle
// are fractions of a full turn, 0 at six o'clock and growing clockwise on
// screen; the gauge runs from 0.125 (lower left) to 0.875 (lower right), open
// at the bottom. A gauge fraction p (0 to 1) lies at 0.125 + 0.75 p.

struct GaugeGeometry {
    static constexpr double start = 0.125;
    static constexpr double end = 0.875;
    static constexpr double tickHalfLength = 0.008;
    static constexpr double tickWidthFactor = 0.55;
    static constexpr double tickOpacity = 0.42;
    static constexpr double trackOpacity = 0.15;
    static constexpr int segmentCount = 72;
};

// Circle fraction of gauge fraction p, unclamped.
double gaugeCircleFraction(double progress);
// Where an arc or a tick centre lands: the start for p <= 0, the end for
// p > 1, else the circle fraction of p.
double gaugeClampedCircleFraction(double progress);

struct GaugeSpan {
    double from = 0;  // circle fractions
    double to = 0;
};
GaugeSpan gaugeTickSpan(double progress);

// One coloured piece of the filled arc, in gauge fractions.
struct GaugePiece {
    int index = 0;
    double start = 0;
    double end = 0;
    QColor color;
};
// The filled arc as `segmentCount` equal pieces: pieces at or past the
// progress are left out, the piece the progress cuts ends at it and takes
// the colour of the progress itself, the others the colour of their middles.
std::vector<GaugePiece> gaugeGradientPieces(double progress, int segmentCount = GaugeGeometry::segmentCount);

// Linear blend of two colours' sRGB components and opacity; t clamped to 0..1.
QColor blendColor(const QColor& from, const QColor& to, double t);
// Green up to 25, green -> yellow up to 55, yellow -> red up to 85, red above.
QColor strainGaugeColor(double value);
// Ramp colour of a gauge fraction: green at or below 0, red above 1.
QColor gaugeFractionColor(double fraction);

// Gauge fraction of a score: 0 at or below 0, 1 above 100.
double gaugeProgress(double score);
double clampedScore(double score);
// The colour of a value: secondary without one, else its ramp colour.
QColor gaugeValueColor(std::optional<double> score);

// The band text inside a gauge card, from the unclamped score.
struct GaugeBandLabel {
    QString text;
    qreal pixelSize = 23;
};
GaugeBandLabel gaugeBandLabel(std::optional<double> score);

// The largest circle that fits `frame`, centred.
QRectF gaugeCircleRect(const QRectF& frame);
QPointF gaugeCirclePoint(const QRectF& frame, double circleFraction);
// The outline of the circle between two circle fractions, clockwise.
QPainterPath gaugeArcPath(const QRectF& frame, double fromFraction, double toFraction);

// The gauge stack without its centre texts: the grey track, the filled arc
// when there is a score, then one tick per marker.
void paintGaugeStack(QPainter& painter, const QRectF& frame, std::optional<double> score,
                     const std::vector<double>& thresholdMarkers, qreal lineWidth);

}  // namespace alignetta
