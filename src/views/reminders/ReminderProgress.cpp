/*
 * Time arithmetic behind the reminder progress pieces. Each fraction comes from QDateTime
 * differences in seconds and is kept between 0 and 1. Each redrawPeriod is a short tick while the
 * value moves, and otherwise the whole duration plus one second.
 */
#include "views/reminders/ReminderProgress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace alignetta {

namespace {

// Negative when `to` is before `from`.
double secondsBetween(const QDateTime& from, const QDateTime& to) { return from.msecsTo(to) / 1000.0; }

std::chrono::milliseconds secondsToMillis(double seconds) {
    // Clamps negative seconds to 0 and rounds to the nearest millisecond; for example, 2.5 gives
    // 2500 ms.
    return std::chrono::milliseconds(static_cast<long long>(std::llround(std::max(0.0, seconds) * 1000)));
}

}  // namespace

RecoveryProgress RecoveryProgress::of(const ReminderToastState& state) {
    return {state.accumulatedRecoveryDuration(), state.recoveryResumedAt(), state.holdDuration(),
            state.phase().kind == ReminderToastPhase::Kind::holdingRecovery};
}

double RecoveryProgress::fraction(const QDateTime& now) const {
    double elapsed = accumulatedDuration;
    // Adds the live stretch only while holding; for example, 3 s accumulated plus 2 s since
    // resuming, with a 10 s hold, gives 0.5.
    if (isActive && resumedAt) elapsed += secondsBetween(*resumedAt, now);
    // The 0.001 floor keeps a zero or negative hold duration from dividing by zero.
    const double value = elapsed / std::max(0.001, holdDuration);
    return std::max(std::min(value, 1.0), 0.0);
}

std::chrono::milliseconds RecoveryProgress::redrawPeriod() const {
    return isActive ? std::chrono::milliseconds(50) : secondsToMillis(holdDuration + 1);
}

int litSegments(int segmentCount, double fraction) {
    if (segmentCount <= 0) return 0;
    return static_cast<int>(std::floor(segmentCount * std::clamp(fraction, 0.0, 1.0)));
}

double CountdownProgress::remaining(const QDateTime& now) const {
    if (!animates) return duration;
    return std::max(0.0, duration - secondsBetween(startedAt, now));
}

double CountdownProgress::fraction(const QDateTime& now) const {
    double value = remaining(now) / duration;
    // 0/0 (duration 0) gives NaN, which shows as a full ring.
    if (std::isnan(value)) value = 1;
    return std::max(std::min(value, 1.0), 0.0);
}

QString CountdownProgress::secondsText(const QDateTime& now) const {
    char buffer[24];
    // Rounds up, so 4.2 s left shows "5", and "0" appears only when nothing remains.
    std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(std::ceil(remaining(now))));
    return QString::fromLatin1(buffer);
}

std::chrono::milliseconds CountdownProgress::redrawPeriod() const {
    return animates ? std::chrono::milliseconds(100) : secondsToMillis(duration + 1);
}

double BottomProgress::fraction(const QDateTime& now) const {
    // A non-positive duration counts as finished.
    if (duration <= 0) return 1;
    return std::max(std::min(secondsBetween(startedAt, now), duration), 0.0) / duration;
}

QRectF BottomProgress::stripRect(const QRectF& bounds) {
    return QRectF(bounds.left() + stripInset, bounds.bottom() - stripBottomInset - stripHeight,
                  std::max(0.0, bounds.width() - 2 * stripInset), stripHeight);
}

QRectF BottomProgress::barRect(const QRectF& bounds, double fraction) {
    const QRectF strip = stripRect(bounds);
    // The bar's full width is the strip's width less twice stripInset; negative fractions give
    // width 0.
    const double width = std::max((strip.width() - 2 * stripInset) * fraction, 0.0);
    return QRectF(strip.left(), strip.center().y() - barHeight / 2, width, barHeight);
}

}  // namespace alignetta
