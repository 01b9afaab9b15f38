/*
 * Maps scores to gauge positions and colours and paints the 270-degree gauge. gaugeProgress turns
 * a score into a 0..1 fraction, gaugeCircleFraction places that fraction on the circle, and
 * gaugeArcPath converts circle fractions into Qt arc angles. strainGaugeColor blends three fixed
 * colour stops. gaugeFractionColor reuses that ramp for the pieces from gaugeGradientPieces.
 * paintGaugeStack draws the track, then the pieces, then the threshold ticks, inside a
 * save/restore pair.
 */
#include "views/live/StrainGauge.h"

#include "views/kit/LivePalette.h"
#include "views/kit/Theme.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace alignetta {
namespace {

// Each colour stop is a function-local static, so it is built once on first use.
const QColor& greenStop() {
    static const QColor color = QColor::fromRgbF(0.45f, 0.93f, 0.32f);
    return color;
}
const QColor& yellowStop() {
    static const QColor color = QColor::fromRgbF(1.0f, 0.86f, 0.10f);
    return color;
}
const QColor& redStop() {
    static const QColor color = QColor::fromRgbF(1.0f, 0.08f, 0.06f);
    return color;
}

// The cap decides the look of the arc ends: flat for the track and the fill, round for the ticks.
void strokeArc(QPainter& painter, const QRectF& frame, double from, double to, const QColor& color, qreal width,
               Qt::PenCapStyle cap) {
    QPen pen(color, width, Qt::SolidLine, cap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    painter.strokePath(gaugeArcPath(frame, from, to), pen);
}

}  // namespace

// 0.75 of a turn is 270 degrees, so p = 0.5 lands at 0.5, which is twelve o'clock.
double gaugeCircleFraction(double progress) { return GaugeGeometry::start + 0.75 * progress; }

double gaugeClampedCircleFraction(double progress) {
    // Zero or a negative progress lands exactly on the start. Progress of exactly 1 also reaches
    // the end through the formula.
    if (progress <= 0) return GaugeGeometry::start;
    if (progress > 1) return GaugeGeometry::end;
    return gaugeCircleFraction(progress);
}

// A marker of 0.25 centres at 0.3125 and spans 0.3045 to 0.3205. Spans at the gauge's ends are cut
// off at start or end.
GaugeSpan gaugeTickSpan(double progress) {
    const double centre = gaugeClampedCircleFraction(progress);
    return {std::max(GaugeGeometry::start, centre - GaugeGeometry::tickHalfLength),
            std::min(GaugeGeometry::end, centre + GaugeGeometry::tickHalfLength)};
}

// For progress 0.5 with 72 segments, pieces 0 to 35 are kept and piece 35 ends exactly at 0.5.
// Progress of 0 yields no pieces, and progress of 1 or more yields all 72.
std::vector<GaugePiece> gaugeGradientPieces(double progress, int segmentCount) {
    std::vector<GaugePiece> pieces;
    for (int i = 0; i < segmentCount; ++i) {
        const double start = double(i) / segmentCount;
        if (progress <= start) continue;
        const double end = std::min(progress, double(i + 1) / segmentCount);
        // The piece that reaches the progress takes the progress's own colour, so the tip of the
        // arc matches the value colour.
        const double sample = end == progress ? end : (start + end) / 2;
        pieces.push_back({i, start, end, gaugeFractionColor(sample)});
    }
    return pieces;
}

QColor blendColor(const QColor& from, const QColor& to, double t) {
    // Both colours are converted to RGB first so that colours held in other specs blend component
    // by component.
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    t = t <= 0 ? 0.0 : std::min(t, 1.0);
    auto mix = [t](float x, float y) { return float(x + (y - x) * t); };
    return QColor::fromRgbF(mix(a.redF(), b.redF()), mix(a.greenF(), b.greenF()), mix(a.blueF(), b.blueF()),
                            mix(a.alphaF(), b.alphaF()));
}

// At 40, t = 0.5, which is halfway from green to yellow. Up to 25 the theme's accent green is used
// rather than greenStop.
QColor strainGaugeColor(double value) {
    if (value <= 25) return kit::liveAccentGreen();
    if (value <= 55) return blendColor(greenStop(), yellowStop(), (value - 25) / 30);
    if (value <= 85) return blendColor(yellowStop(), redStop(), (value - 55) / 30);
    return redStop();
}

// A fraction of 0.4 is coloured like a strain of 40.
QColor gaugeFractionColor(double fraction) {
    if (fraction <= 0) return kit::liveAccentGreen();
    if (fraction > 1) return redStop();
    return strainGaugeColor(100 * fraction);
}

// A score of exactly 0 gives 0, and a score of exactly 100 gives 1.
double gaugeProgress(double score) {
    if (score <= 0) return 0;
    if (score > 100) return 1;
    return score / 100;
}

double clampedScore(double score) { return 100 * gaugeProgress(score); }

QColor gaugeValueColor(std::optional<double> score) {
    return score ? strainGaugeColor(clampedScore(*score)) : kit::colors::secondaryLabel;
}

// The thresholds compare the unclamped score: 25 gives "Lo", 25.1 gives "Med" and 50.1 gives "Hi".
GaugeBandLabel gaugeBandLabel(std::optional<double> score) {
    if (!score) return {QStringLiteral("--"), 23};
    if (*score <= 25) return {QStringLiteral("Lo"), 23};
    if (*score <= 50) return {QStringLiteral("Med"), 19};
    return {QStringLiteral("Hi"), 23};
}

QRectF gaugeCircleRect(const QRectF& frame) {
    const qreal diameter = std::min(frame.width(), frame.height());
    QRectF circle(0, 0, diameter, diameter);
    circle.moveCenter(frame.center());
    return circle;
}

// Angles run from six o'clock: fraction 0 gives the centre plus (0, radius), the bottom point, and
// 0.25 gives the centre plus (-radius, 0), the left point.
QPointF gaugeCirclePoint(const QRectF& frame, double circleFraction) {
    const QRectF circle = gaugeCircleRect(frame);
    const double radius = circle.width() / 2;
    const double angle = 2 * M_PI * circleFraction;
    return circle.center() + QPointF(-radius * std::sin(angle), radius * std::cos(angle));
}

QPainterPath gaugeArcPath(const QRectF& frame, double fromFraction, double toFraction) {
    // Qt counts degrees counter-clockwise from three o'clock; six o'clock is
    // -90 and clockwise on screen is a negative sweep.
    const QRectF circle = gaugeCircleRect(frame);
    // From 0.125 the start angle is -135 degrees, the lower left. The full gauge sweeps -270
    // degrees.
    const qreal startAngle = -90 - 360 * fromFraction;
    QPainterPath path;
    path.arcMoveTo(circle, startAngle);
    path.arcTo(circle, startAngle, -360 * (toFraction - fromFraction));
    return path;
}

void paintGaugeStack(QPainter& painter, const QRectF& frame, std::optional<double> score,
                     const std::vector<double>& thresholdMarkers, qreal lineWidth) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The track spans the whole gauge and is drawn first, so the fill covers it.
    strokeArc(painter, frame, GaugeGeometry::start, GaugeGeometry::end,
              kit::withOpacity(kit::colors::secondaryLabel, GaugeGeometry::trackOpacity), lineWidth, Qt::FlatCap);
    if (score) {
        // gaugeProgress clamps the score, so the fill never runs past the gauge's end.
        const std::vector<GaugePiece> pieces = gaugeGradientPieces(gaugeProgress(*score));
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            // Each piece but the last reaches a little under the next one, so
            // antialiased edges do not leave hairline seams between them.
            const double overlap = i + 1 < pieces.size() ? 0.002 : 0;
            strokeArc(painter, frame, gaugeCircleFraction(pieces[i].start),
                      gaugeCircleFraction(pieces[i].end) + overlap, pieces[i].color, lineWidth, Qt::FlatCap);
        }
    }
    // The ticks are drawn last so they stay visible over the filled arc.
    for (double marker : thresholdMarkers) {
        const GaugeSpan span = gaugeTickSpan(marker);
        strokeArc(painter, frame, span.from, span.to, kit::withOpacity(kit::colors::label, GaugeGeometry::tickOpacity),
                  lineWidth * GaugeGeometry::tickWidthFactor, Qt::RoundCap);
    }
    painter.restore();
}

}  // namespace alignetta
