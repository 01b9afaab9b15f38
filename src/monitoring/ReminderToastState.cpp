/*
 * Implements the setters and derived reads of the reminder card state and the recalibration prompt
 * state. Every ReminderToastState setter goes through assign(), which stores the value and emits
 * changed(); the prompt's setters emit directly. Both types fall back to the shared system clock
 * when given a null one.
 */
#include "monitoring/ReminderToastState.h"

namespace alignetta {

ReminderToastState::ReminderToastState(int strain, double neckLoad, int recoveryThreshold, double holdDuration,
                                       double successDuration, std::shared_ptr<const Clock> clock)
    : clock_(clock ? std::move(clock) : SystemClock::shared()),
      strain_(strain),
      neckLoad_(neckLoad),
      recoveryThreshold_(recoveryThreshold),
      holdDuration_(holdDuration),
      successDuration_(successDuration) {}

void ReminderToastState::setStrain(int strain) { assign(strain_, strain); }

void ReminderToastState::setNeckLoad(double neckLoad) { assign(neckLoad_, neckLoad); }

void ReminderToastState::setPhase(const ReminderToastPhase& phase) { assign(phase_, phase); }

void ReminderToastState::setAccumulatedRecoveryDuration(double seconds) {
    assign(accumulatedRecoveryDuration_, seconds);
}

void ReminderToastState::setRecoveryResumedAt(std::optional<QDateTime> at) { assign(recoveryResumedAt_, std::move(at)); }

void ReminderToastState::setPresentationProgress(double progress) { assign(presentationProgress_, progress); }

double ReminderToastState::currentRecoveryDuration() const {
    // Example: with 1.5 s banked and a stretch that resumed 2.25 s ago, the result is 3.75 s. In
    // alert or success, or with no resume time, only the banked 1.5 s counts.
    if (phase_.kind == ReminderToastPhase::Kind::holdingRecovery && recoveryResumedAt_) {
        const qint64 runningMs = recoveryResumedAt_->msecsTo(clock_->now());
        return accumulatedRecoveryDuration_ + static_cast<double>(runningMs) / 1000.0;
    }
    return accumulatedRecoveryDuration_;
}

bool ReminderToastState::showsRecoveryProgress() const {
    switch (phase_.kind) {
    case ReminderToastPhase::Kind::holdingRecovery:
    case ReminderToastPhase::Kind::success:
        return true;
    case ReminderToastPhase::Kind::alert:
        // An alert shows progress only when the banked time is above zero, so a fresh reminder
        // with 0 banked shows none.
        return accumulatedRecoveryDuration_ > 0;
    }
    // Reached only for a kind outside the enum's three values.
    return false;
}

MiniRecalibrationToastState::MiniRecalibrationToastState(std::shared_ptr<const Clock> clock)
    : startedAt_((clock ? clock : SystemClock::shared())->now()) {}

void MiniRecalibrationToastState::setPresentationProgress(double progress) {
    presentationProgress_ = progress;
    emit changed();
}

void MiniRecalibrationToastState::setStartedAt(const QDateTime& at) {
    startedAt_ = at;
    emit changed();
}

}  // namespace alignetta
