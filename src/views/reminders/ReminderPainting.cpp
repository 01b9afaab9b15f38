/*
 * Draws the pieces of the reminder cards with a QPainter: the card fill, the headline and metric
 * lines, the score and countdown badges, and the recovery and bottom progress bars. Each function
 * that changes render hints, clip, font or pen wraps its work in save() and restore(), so the
 * caller's painter state comes back unchanged. paintReminderBody ties the pieces together. It asks
 * ReminderBodyLayout::of where the headline, detail and badge go, picks the recovery bars or the
 * metric line from state.showsRecoveryProgress(), and colours the bars and the badge ring with the
 * strain's gradient. The timed pieces read their fraction from the progress types at `now`, so the
 * same inputs and the same `now` always give the same picture.
 */
#include "views/reminders/ReminderPainting.h"

#include "views/kit/Shapes.h"
#include "views/kit/Symbols.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/reminders/ReminderCardText.h"
#include "views/reminders/ReminderColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace alignetta::ReminderPainting {

namespace {

// headlineSize and metricSize also feed tightLineHeight in ReminderBodyLayout::of, so changing
// them moves the column as well as resizing the text.
constexpr double headlineSize = 16.5;
constexpr double metricSize = 10.5;
constexpr double barsHeight = 14;
constexpr double barsWidth = 176;

// Strokes the ellipse inscribed in `square` with round caps; the score badge and the badge
// backdrop use it.
void strokeCircle(QPainter& painter, const QRectF& square, const QBrush& brush, double width) {
    QPainterPath circle;
    circle.addEllipse(square);
    kit::strokePath(painter, circle, brush, width, Qt::RoundCap);
}

// The faint disc and the ring track behind a badge's ring.
void paintBadgeBackdrop(QPainter& painter, const QRectF& square) {
    QPainterPath disc;
    disc.addEllipse(square);
    painter.fillPath(disc, kit::white(0.03));
    // The track is 5 wide while the rings stroked over it are 4, so it can show along their edges.
    strokeCircle(painter, square, kit::white(0.08), 5);
}

}  // namespace

void paintPostureIcon(QPainter& painter, const QRectF& frame) {
    // Subtracting 17 from the centre gives a 34 square centred on `frame` whatever its size; a
    // frame smaller than 34 is overdrawn.
    kit::paintLogo(painter, QRectF(frame.center().x() - 17, frame.center().y() - 17, 34, 34));
}

void paintHeadline(QPainter& painter, const QRectF& rect, const ReminderToastPhase& phase, double pixelSize) {
    kit::drawFittedLine(painter, rect, ReminderCardText::headline(phase),
                        kit::font(pixelSize, QFont::Bold, kit::FontDesign::rounded), kit::white(0.98), 0.75);
}

void paintMetricSnapshot(QPainter& painter, const QRectF& rect, int strain, double neckLoadLbs,
                         const ReminderToastPhase& phase) {
    kit::drawFittedLine(painter, rect, ReminderCardText::metricSnapshot(strain, neckLoadLbs, phase),
                        kit::font(metricSize, QFont::Medium), kit::white(0.72), 0.72);
}

void paintScoreBadge(QPainter& painter, QPointF centre, const ScoreBadge& badge) {
    // Centres a badge.size square on `centre`; for example, size 34 at (100, 50) gives (83, 33,
    // 34, 34).
    const QRectF square(centre.x() - badge.size / 2, centre.y() - badge.size / 2, badge.size, badge.size);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintBadgeBackdrop(painter, square);
    // The gradient brush is mapped to the badge square, so the ring carries the whole gradient.
    strokeCircle(painter, square, badge.gradient.brush(square), 4);
    // paintReminderBody sets showsCheckmark for every phase except alert, so only an alert shows
    // the number.
    if (badge.showsCheckmark) {
        kit::paintSymbol(painter, kit::Symbol::checkmark, QRectF(centre.x() - 7, centre.y() - 7, 14, 14),
                         kit::white(0.96));
    } else {
        painter.setFont(kit::font(badge.numberFontSize(), QFont::Bold, kit::FontDesign::rounded));
        painter.setPen(kit::white(0.96));
        painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, ReminderCardText::scoreText(badge.score));
    }
    painter.restore();
}

void paintRecoveryBars(QPainter& painter, QPointF origin, const RecoveryProgress& progress,
                       const kit::LinearGradient& gradient, int segmentCount, double totalWidth, const QDateTime& now) {
    // Segments repeat every 8.5: with 20 segments, the last one ends at 19 × 8.5 + 4.5 = 166,
    // inside the 176 frame.
    constexpr double segmentWidth = 4.5;
    constexpr double segmentHeight = 12;
    constexpr double gap = 4;
    // For example, 20 segments at fraction 0.63 give floor(12.6) = 12 lit segments.
    const int filled = litSegments(segmentCount, progress.fraction(now));
    // Centres the 12-high segments in the 14-high frame, 1 below `origin`.
    const double top = origin.y() + (barsHeight - segmentHeight) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Clips to totalWidth, intersected with any existing clip, so segments beyond it are cut off;
    // the extra 1 above and below keeps the antialiased edges.
    painter.setClipRect(QRectF(origin.x(), origin.y() - 1, totalWidth, barsHeight + 2), Qt::IntersectClip);
    for (int i = 0; i < segmentCount; ++i) {
        const QRectF segment(origin.x() + i * (segmentWidth + gap), top, segmentWidth, segmentHeight);
        // Each lit segment gets the gradient mapped to its own rect; unlit segments show the faint
        // track.
        kit::fillRoundedRect(painter, segment, 1.5, i < filled ? gradient.brush(segment) : QBrush(kit::white(0.08)));
    }
    painter.restore();
}

void paintNotchRecoveryProgress(QPainter& painter, QPointF origin, const RecoveryProgress& progress,
                                const kit::LinearGradient& gradient, double barWidth, const QDateTime& now) {
    const double fraction = progress.fraction(now);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    kit::fillCapsule(painter, QRectF(origin, QSizeF(barWidth, 12)), kit::white(0.08));
    // The fill never drops below 12 wide, so even at fraction 0 a 12 × 12 round dot shows; for
    // example, barWidth 200 at 0.03 gives 6, which becomes 12.
    const QRectF fill(origin, QSizeF(std::max(12.0, barWidth * fraction), 12));
    kit::fillCapsule(painter, fill, gradient.brush(fill));
    // 0.999 rather than 1 still shows the check mark when the fraction lands just short of 1.
    if (fraction >= 0.999) {
        const QPointF centre(origin.x() + barWidth / 2, origin.y() + 6);
        kit::paintSymbol(painter, kit::Symbol::checkmark, QRectF(centre.x() - 4.25, centre.y() - 4.25, 8.5, 8.5),
                         kit::white(0.95));
    }
    painter.restore();
}

void paintCountdownBadge(QPainter& painter, QPointF centre, const CountdownProgress& countdown,
                         const std::array<QColor, 3>& paletteColors, const QDateTime& now) {
    const QRectF square(centre.x() - 19, centre.y() - 19, 38, 38);
    const double fraction = countdown.fraction(now);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    paintBadgeBackdrop(painter, square);
    // At fraction 0 only the backdrop and the seconds are drawn.
    if (fraction > 0) {
        // From the top, clockwise: Qt angles run counter-clockwise from 3 o'clock.
        QPainterPath arc;
        arc.arcMoveTo(square, 90);
        // A negative sweep runs clockwise; fraction 0.25 sweeps −90°, from 12 to 3 o'clock.
        arc.arcTo(square, 90, -360 * fraction);
        const auto gradient = kit::LinearGradient::topLeadingToBottomTrailing(
            {paletteColors[0], paletteColors[1], paletteColors[2]});
        kit::strokePath(painter, arc, gradient.brush(square), 4, Qt::RoundCap);
    }
    painter.setFont(kit::font(14.5, QFont::Bold, kit::FontDesign::rounded));
    painter.setPen(kit::white(0.96));
    painter.drawText(square, Qt::AlignCenter | Qt::TextSingleLine, countdown.secondsText(now));
    painter.restore();
}

void paintBottomProgressBorder(QPainter& painter, const QRectF& bounds, const BottomProgress& progress,
                               const kit::LinearGradient& gradient, const QDateTime& now) {
    // barRect scales the bar's width by the fraction, so a zero fraction or too narrow bounds give
    // width 0 and nothing is painted.
    const QRectF bar = BottomProgress::barRect(bounds, progress.fraction(now));
    if (bar.width() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The gradient spans the full bar, so the colours stay put while it grows.
    const QRectF full = BottomProgress::barRect(bounds, 1);
    kit::fillRoundedRect(painter, bar, 2.5, gradient.brush(full));
    painter.restore();
}

void paintReminderCardFill(QPainter& painter, const QRectF& rect, const QString& baseHex, double sheenOpacity) {
    const QPainterPath shape = kit::roundedRectPath(rect, cardCornerRadius);
    // The sheen is painted over the opaque base colour in the same rounded shape, so it only
    // lightens the card.
    painter.fillPath(shape, colorFromHex(baseHex));
    const auto sheen = kit::LinearGradient::topLeadingToBottomTrailing({kit::white(sheenOpacity), kit::white(0)});
    painter.fillPath(shape, sheen.brush(rect));
}

ReminderBodyLayout ReminderBodyLayout::of(const QRectF& rect, bool showsRecoveryProgress) {
    // For a 317 × 67 rect at the origin, the inner rect is (18, 9, 281, 49).
    const QRectF inner = rect.adjusted(18, 9, -18, -9);
    constexpr double badgeSize = 34;
    constexpr double badgeTrailingPadding = 4;
    constexpr double spacing = 14;
    ReminderBodyLayout layout;
    layout.showsRecoveryProgress = showsRecoveryProgress;
    // With that rect, badgeLeft = 299 − 4 − 34 = 261, and the badge centre is (278, 32.5), 1 above
    // the middle.
    const double badgeLeft = inner.right() - badgeTrailingPadding - badgeSize;
    layout.badgeCentre = QPointF(badgeLeft + badgeSize / 2, inner.center().y() - 1);

    // 261 − 14 − 18 = 229 wide; rects too narrow for the badge clamp the width to 0 instead of
    // going negative.
    const double columnWidth = std::max(0.0, badgeLeft - spacing - inner.left());
    const double headlineHeight = kit::tightLineHeight(headlineSize);
    const double detailHeight = showsRecoveryProgress ? barsHeight : kit::tightLineHeight(metricSize);
    const double columnSpacing = showsRecoveryProgress ? 8 : 4;
    const double columnHeight = headlineHeight + columnSpacing + detailHeight;
    // Centres the headline-plus-detail column vertically, then lifts it 1.5.
    const double top = inner.top() + (inner.height() - columnHeight) / 2 - 1.5;
    layout.headline = QRectF(inner.left(), top, columnWidth, headlineHeight);
    // The bars sit 1 higher than the summary line would.
    const double detailTop = top + headlineHeight + columnSpacing - (showsRecoveryProgress ? 1 : 0);
    // The bars keep their fixed 176 width; the summary line takes the whole column.
    layout.detail = QRectF(inner.left(), detailTop, showsRecoveryProgress ? barsWidth : columnWidth, detailHeight);
    return layout;
}

void paintReminderBody(QPainter& painter, const QRectF& rect, const ReminderToastState& state, const QDateTime& now) {
    const bool showsProgress = state.showsRecoveryProgress();
    const auto layout = ReminderBodyLayout::of(rect, showsProgress);
    const auto badgeGradient = strainBadgeGradient(state.strain());
    paintHeadline(painter, layout.headline, state.phase(), headlineSize);
    if (showsProgress) {
        paintRecoveryBars(painter, layout.detail.topLeft(), RecoveryProgress::of(state), badgeGradient, 20, barsWidth, now);
    } else {
        paintMetricSnapshot(painter, layout.detail, state.strain(), state.neckLoad(), state.phase());
    }
    ScoreBadge badge;
    badge.score = state.strain();
    badge.gradient = badgeGradient;
    badge.showsCheckmark = state.phase().kind != ReminderToastPhase::Kind::alert;
    paintScoreBadge(painter, layout.badgeCentre, badge);
}

}  // namespace alignetta::ReminderPainting
