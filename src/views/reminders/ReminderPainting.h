#pragma once

#include "monitoring/ReminderToastState.h"
#include "views/kit/LinearGradient.h"
#include "views/reminders/ReminderProgress.h"

#include <QColor>
#include <QDateTime>
#include <QRectF>
#include <QString>

#include <array>
#include <cstdint>

class QPainter;

namespace alignetta {

// The pieces the reminder cards are drawn from, each a pure function of the
// values it is given (and, for the timed ones, of the time `now`). The cards
// paint them with one painter so that the notch pill can scale its whole
// content as one picture. All text and strokes are white at an opacity, a
// palette gradient or the strain band's gradient.
namespace ReminderPainting {

// The logo scaled to fit 34 × 34, centred in `frame`.
void paintPostureIcon(QPainter& painter, const QRectF& frame);

// The phase headline in the rounded bold face at `pixelSize`, one line,
// shrinking down to 0.75 before it is cut.
void paintHeadline(QPainter& painter, const QRectF& rect, const ReminderToastPhase& phase, double pixelSize);

// The strain and neck-load line, 10.5 medium, white at 0.72.
void paintMetricSnapshot(QPainter& painter, const QRectF& rect, int strain, double neckLoadLbs,
                         const ReminderToastPhase& phase);

struct ScoreBadge {
    std::int64_t score = 0;
    kit::LinearGradient gradient;
    bool showsCheckmark = false;
    double size = 34;
    double fontSize = 14.5;
    double tripleDigitFontSize = 12;

    // The number's size: the smaller one from 100 on.
    double numberFontSize() const { return score >= 100 ? tripleDigitFontSize : fontSize; }
};
// Background disc, track, gradient ring and the score or a check mark, in a
// `size` square centred on `centre`.
void paintScoreBadge(QPainter& painter, QPointF centre, const ScoreBadge& badge);

// Segmented recovery bars: `segmentCount` rounded 4.5 × 12 segments 4 apart,
// the first floor(count × fraction) filled with `gradient`, in a
// `totalWidth` × 14 frame whose top-left is `origin`.
void paintRecoveryBars(QPainter& painter, QPointF origin, const RecoveryProgress& progress,
                       const kit::LinearGradient& gradient, int segmentCount, double totalWidth, const QDateTime& now);

// Capsule recovery bar `barWidth` × 12 with a check mark once complete.
void paintNotchRecoveryProgress(QPainter& painter, QPointF origin, const RecoveryProgress& progress,
                                const kit::LinearGradient& gradient, double barWidth, const QDateTime& now);

// The 38 × 38 countdown ring with the seconds left, centred on `centre`.
void paintCountdownBadge(QPainter& painter, QPointF centre, const CountdownProgress& countdown,
                         const std::array<QColor, 3>& paletteColors, const QDateTime& now);

// The bottom line of a card whose bounds are `bounds`.
void paintBottomProgressBorder(QPainter& painter, const QRectF& bounds, const BottomProgress& progress,
                               const kit::LinearGradient& gradient, const QDateTime& now);

// A card's fill: the rounded rectangle (radius 26) in the base colour, then a
// sheen from white at `sheenOpacity` (top-leading) to clear.
void paintReminderCardFill(QPainter& painter, const QRectF& rect, const QString& baseHex, double sheenOpacity);

// The body row shared by the popup card and the notch pill, in a 317 × 67
// `rect`: headline over the summary line or the recovery bars, and the score
// badge at the trailing end.
void paintReminderBody(QPainter& painter, const QRectF& rect, const ReminderToastState& state, const QDateTime& now);

// Where the body's pieces go inside its rect.
struct ReminderBodyLayout {
    QRectF headline;
    QRectF detail;      // summary line, or the recovery bars' 176 × 14 frame
    QPointF badgeCentre;
    bool showsRecoveryProgress = false;

    static ReminderBodyLayout of(const QRectF& rect, bool showsRecoveryProgress);
};

inline constexpr double cardCornerRadius = 26;

}  // namespace ReminderPainting

}  // namespace alignetta
