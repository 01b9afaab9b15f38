#pragma once

#include "monitoring/ReminderToastState.h"

#include <QDateTime>
#include <QRectF>
#include <QString>

#include <chrono>
#include <optional>

namespace alignetta {

// The arithmetic of the reminder's time indicators. Views call these at draw
// time with the current time, so whatever moves between state changes is
// worked out from the clock rather than pushed by timers.

// Recovery toward completing a reminder: banked seconds plus, while active
// with a stretch running, the time since it resumed, over the hold.
struct RecoveryProgress {
    double accumulatedDuration = 0;
    std::optional<QDateTime> resumedAt;
    double holdDuration = 4.0;
    bool isActive = false;

    // The card's inputs: active only while holding.
    static RecoveryProgress of(const ReminderToastState& state);

    // 0 ... 1; a hold of 0 or less counts as 0.001 s.
    double fraction(const QDateTime& now) const;
    // How often the view redraws: 0.05 s while active, else hold + 1 s.
    std::chrono::milliseconds redrawPeriod() const;
};

// Segments of a segmented bar lit at a fraction: floor(count × fraction).
int litSegments(int segmentCount, double fraction);

// A countdown started at `startedAt` that runs `duration` seconds.
struct CountdownProgress {
    QDateTime startedAt;
    double duration = 0;
    bool animates = true;

    // Seconds left, never below 0; the whole duration when not animating.
    double remaining(const QDateTime& now) const;
    // remaining / duration, 1 for a zero duration, within 0 ... 1.
    double fraction(const QDateTime& now) const;
    // The seconds shown: remaining rounded up, "%lld".
    QString secondsText(const QDateTime& now) const;
    std::chrono::milliseconds redrawPeriod() const;
};

// The line along a card's bottom edge that fills over `duration`.
struct BottomProgress {
    QDateTime startedAt;
    double duration = 0;

    // 0 at the start (or before it), 1 from `duration` on; 1 at once for a
    // duration of 0 or less.
    double fraction(const QDateTime& now) const;

    static constexpr double stripHeight = 6;
    static constexpr double stripInset = 17;
    static constexpr double stripBottomInset = 1.5;
    static constexpr double barHeight = 3;
    // The strip inside a view of the given bounds: inset 17 left and right,
    // 1.5 above the bottom edge, 6 high.
    static QRectF stripRect(const QRectF& bounds);
    // The bar at a fraction: 3 high, (strip width − 34) × fraction wide, at
    // the strip's leading edge, vertically centred in it.
    static QRectF barRect(const QRectF& bounds, double fraction);
    static constexpr std::chrono::milliseconds redrawPeriod{50};
};

}  // namespace alignetta
