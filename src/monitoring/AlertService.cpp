/*
 * Runs the reminder life cycle on the main queue. evaluate filters each sample and calls
 * triggerReminder, which stores the event and posts presentReminder. Later samples move the toast
 * between alert, holdingRecovery and success and arm the hold and success timers. Toast-state
 * writes are posted, so reads made in the same turn still see the previous values.
 */
#include "monitoring/AlertService.h"

#include "platform/MainQueue.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <utility>

namespace alignetta {

namespace {

// Millisecond precision; negative when to lies before from.
double secondsBetween(const QDateTime& from, const QDateTime& to) {
    return static_cast<double>(from.msecsTo(to)) / 1000.0;
}

// Sub-millisecond slack when comparing recovery time, which is summed from
// millisecond clock readings as doubles.
constexpr double recoveryTolerance = 1e-6;

// Resetting the handle matters, because a timer's presence is what blocks or allows the next one.
void cancel(WorkItemPtr& timer) {
    if (timer) timer->cancel();
    timer.reset();
}

}  // namespace

// storage is copied into storage_ before writer_ moves it, which relies on storage_ being declared
// first. The year-1 warm-up end blocks nothing.
AlertService::AlertService(std::shared_ptr<StorageServiceProtocol> storage, Dependencies dependencies)
    : storage_(storage),
      clock_(dependencies.clock ? std::move(dependencies.clock) : SystemClock::shared()),
      mainQueue_(dependencies.mainQueue ? std::move(dependencies.mainQueue) : MainQueue::scheduler()),
      panels_(std::move(dependencies.panels)),
      warmupEndsAt_(QDate(1, 1, 1), QTime(0, 0), Qt::UTC),
      writer_(std::move(storage)) {}

AlertService::~AlertService() {
    cancel(dismissTimer_);
    cancel(recoveryHoldTimer_);
    cancel(successDismissTimer_);
}

void AlertService::post(std::function<void()> fn) {
    mainQueue_->schedule(std::chrono::milliseconds(0), [alive = std::weak_ptr<char>(lifetime_), fn = std::move(fn)] {
        if (alive.lock()) fn();
    });
}

// Negative seconds clamp to 0. The tolerance comes off before ceil, so 4.0000000001 s is
// 4000.0000001 ms and becomes 4000 ms, not 4001; 2.5 s stays 2500 ms.
WorkItemPtr AlertService::scheduleTimer(double seconds, std::function<void()> fn) {
    const auto delay = std::chrono::milliseconds(
        static_cast<std::int64_t>(std::ceil(std::max(0.0, seconds) * 1000.0 - recoveryTolerance)));
    return mainQueue_->schedule(delay, [alive = std::weak_ptr<char>(lifetime_), fn = std::move(fn)] {
        if (alive.lock()) fn();
    });
}

// MARK: Decision

void AlertService::evaluate(const PostureSample& sample, const UserSettings& settings) {
    updateActiveReminder(sample);

    if (sample.landmarkConfidence < confidenceGate) {
        ++consecutiveFailureCount_;
        return;
    }
    consecutiveFailureCount_ = 0;

    // One sample below the threshold restarts the sustained period from zero.
    if (sample.postureStrain < settings.reminderThresholdStrain) {
        badPostureStartedAt_.reset();
        return;
    }
    const QDateTime current = now();
    // The clock also runs during the warm-up: with a 10 s warm-up and 30 s sustained, posture bad
    // from the start triggers at 30 s, not 40 s.
    if (!badPostureStartedAt_) badPostureStartedAt_ = current;
    if (current < warmupEndsAt_) return;
    if (secondsBetween(*badPostureStartedAt_, current) < static_cast<double>(settings.reminderSustainedDurationSeconds))
        return;
    if (reminderActiveOrPending_) return;
    // lastReminderEndedAt_ is set only on dismissal. With a 300 s cooldown, sustained bad posture
    // 240 s after a dismissal waits, and at 300 s it triggers.
    if (lastReminderEndedAt_ &&
        secondsBetween(*lastReminderEndedAt_, current) < static_cast<double>(settings.reminderCooldownSeconds))
        return;
    triggerReminder(sample, settings);
}

void AlertService::startWarmup(double seconds) {
    // Rounded to the nearest millisecond; the bad-posture clock is cleared so strain from before
    // the warm-up does not count.
    warmupEndsAt_ = now().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
    badPostureStartedAt_.reset();
}

void AlertService::triggerReminder(const PostureSample& sample, const UserSettings& settings) {
    // Counted even when there is no session to attach an event to.
    ++sessionReminderCount_;
    // Returning here leaves reminderActiveOrPending_ and lastReminderEndedAt_ unchanged, so the
    // next qualifying sample counts again.
    if (!currentSessionId_) return;

    ReminderEvent event;
    event.id = QUuid::createUuid();
    event.sessionId = *currentSessionId_;
    event.timestamp = now();
    event.postureStrainAtTrigger = sample.postureStrain;
    event.neckLoadAtTrigger = sample.estimatedNeckLoadLbs;

    // Set now, not when the posted presentation runs, so samples evaluated in between cannot
    // trigger a second reminder.
    reminderActiveOrPending_ = true;
    currentReminderEvent_ = event;

    writer_.save(event, eventsChangedFromWriter());
    post([this, event, sample, settings] { presentReminder(event, sample, settings); });
}

std::function<void()> AlertService::eventsChangedFromWriter() {
    // Runs on the writer's queue: it touches nothing of the service there.
    return [this, queue = mainQueue_, alive = std::weak_ptr<char>(lifetime_)] {
        queue->schedule(std::chrono::milliseconds(0), [this, alive] {
            if (alive.lock() && onReminderEventsChanged) onReminderEventsChanged();
        });
    };
}

void AlertService::dismissReminder(const ReminderEvent& event) {
    lastReminderEndedAt_ = now();
    ReminderEvent dismissed = event;
    dismissed.dismissedAt = now();
    writer_.update(std::move(dismissed), eventsChangedFromWriter());
    // The reset is posted, so until it runs reminderActiveOrPending_ stays true and evaluate
    // triggers nothing.
    post([this] { resetReminderPresentation(); });
}

void AlertService::dismissActiveReminder() {
    if (currentReminderEvent_) {
        dismissReminder(*currentReminderEvent_);
    } else {
        post([this] { resetReminderPresentation(); });
    }
}

bool AlertService::drainEventWrites(std::chrono::milliseconds timeout) { return writer_.drain(timeout); }

// MARK: Presentation

void AlertService::presentReminder(const ReminderEvent& event, const PostureSample& sample,
                                   const UserSettings& settings) {
    if (activeOverlayWindow_) closeOverlayPanel(std::exchange(activeOverlayWindow_, nullptr));

    // The strain is truncated to int. The recovery threshold and the hold and success durations
    // come from the toast defaults, not from the settings.
    auto state = std::make_shared<ReminderToastState>(static_cast<int>(sample.postureStrain),
                                                      sample.estimatedNeckLoadLbs,
                                                      ReminderToastState::defaultRecoveryThreshold,
                                                      ReminderToastState::defaultHoldDuration,
                                                      ReminderToastState::defaultSuccessDuration, clock_);
    // The panel keeps this action, so it checks the lifetime handle before reaching the service.
    auto dismissAction = [this, event, alive = std::weak_ptr<char>(lifetime_)] {
        if (alive.lock()) dismissReminder(event);
    };

    OverlayPanelPtr panel;
    if (panels_) {
        panel = panels_->makeReminderPanel({settings.reminderPresentationStyle, state, settings.reminderColorPalette,
                                            settings.reminderCustomHex, settings.reminderCustomHexSecondary,
                                            std::move(dismissAction)});
    }
    activeReminderState_ = state;
    if (panel) panel->show();
    activeOverlayWindow_ = panel;

    post([this] {
        if (onReminderOverlayVisibilityChanged) onReminderOverlayVisibilityChanged(true);
    });

    // Cancelled first so that a timer from an earlier reminder cannot fire into this one; settings
    // below 1 leave no timer.
    cancel(dismissTimer_);
    if (settings.reminderAutoDismissSeconds >= 1) {
        dismissTimer_ = scheduleTimer(static_cast<double>(settings.reminderAutoDismissSeconds),
                                      [this] { handleAutoDismissTimer(); });
    }
}

void AlertService::handleAutoDismissTimer() {
    if (currentReminderEvent_) dismissReminder(*currentReminderEvent_);
}

void AlertService::updateActiveReminder(const PostureSample& sample) {
    if (!activeReminderState_) return;
    std::shared_ptr<ReminderToastState> state = activeReminderState_;

    // Stored at once, unlike the posted toast writes, because isRecoveryComplete reads it when the
    // hold timer fires.
    latestReminderStrain_ = sample.postureStrain;
    post([state, strain = static_cast<int>(sample.postureStrain), neckLoad = sample.estimatedNeckLoadLbs] {
        state->setStrain(strain);
        state->setNeckLoad(neckLoad);
    });

    if (!currentReminderEvent_) return;
    // A rise of the strain no longer interrupts a running success phase.
    if (successDismissTimer_) return;

    // A strain equal to the threshold still counts as recovering. A higher strain banks the time
    // gained, drops the hold timer and sets the phase back to alert.
    if (sample.postureStrain > state->recoveryThreshold()) {
        pauseRecoveryHold(state);
        cancel(recoveryHoldTimer_);
        if (state->phase().kind != ReminderToastPhase::Kind::alert) {
            post([state] { state->setPhase(ReminderToastPhase::alert()); });
        }
    } else {
        startRecoveryHold(*currentReminderEvent_, state);
    }
}

void AlertService::startRecoveryHold(const ReminderEvent& event, const std::shared_ptr<ReminderToastState>& state) {
    // From alert, the phase and resume time are posted together; after a pause, only the resume
    // time is set again; success is left as it is.
    switch (state->phase().kind) {
    case ReminderToastPhase::Kind::success:
        return;
    case ReminderToastPhase::Kind::alert: {
        const QDateTime resumedAt = now();
        post([state, resumedAt] {
            state->setPhase(ReminderToastPhase::holdingRecovery());
            state->setRecoveryResumedAt(resumedAt);
        });
        break;
    }
    case ReminderToastPhase::Kind::holdingRecovery:
        if (!state->recoveryResumedAt()) {
            const QDateTime resumedAt = now();
            post([state, resumedAt] { state->setRecoveryResumedAt(resumedAt); });
        }
        break;
    }

    if (recoveryHoldTimer_) return;
    // Read now, before the writes posted above land.
    const double remaining = std::max(0.0, state->holdDuration() - state->currentRecoveryDuration());
    // If currentRecoveryDuration reads 1.5 s against a 4 s hold, the timer is set for 2.5 s, and
    // the check runs after the posted writes have landed.
    recoveryHoldTimer_ = scheduleTimer(remaining, [this, event, state] {
        if (isRecoveryComplete(*state)) {
            completeRecovery(event, state);
        } else {
            // The next recovered sample starts a timer for what remains.
            recoveryHoldTimer_.reset();
        }
    });
}

// Only a running hold is paused. Banked time is capped at the hold: 1.5 s plus 2 s gives 3.5 s of
// 4 s, and 1.5 s plus 3 s caps at 4 s.
void AlertService::pauseRecoveryHold(const std::shared_ptr<ReminderToastState>& state) {
    if (state->phase().kind != ReminderToastPhase::Kind::holdingRecovery || !state->recoveryResumedAt()) return;
    const double banked = std::min(state->accumulatedRecoveryDuration() +
                                       secondsBetween(*state->recoveryResumedAt(), now()),
                                   state->holdDuration());
    post([state, banked] {
        state->setAccumulatedRecoveryDuration(banked);
        state->setRecoveryResumedAt(std::nullopt);
    });
}

// Every condition must hold; the tolerance lets 3.9999995 s pass against a 4 s hold.
bool AlertService::isRecoveryComplete(const ReminderToastState& state) const {
    return state.phase().kind == ReminderToastPhase::Kind::holdingRecovery && state.recoveryResumedAt() &&
           latestReminderStrain_ && *latestReminderStrain_ <= state.recoveryThreshold() &&
           state.currentRecoveryDuration() >= state.holdDuration() - recoveryTolerance;
}

void AlertService::completeRecovery(const ReminderEvent& event, const std::shared_ptr<ReminderToastState>& state) {
    // The hold time is banked before success; the success timer then makes updateActiveReminder
    // return early.
    cancel(recoveryHoldTimer_);
    pauseRecoveryHold(state);
    const QDateTime startedAt = now();
    post([state, startedAt] { state->setPhase(ReminderToastPhase::success(startedAt)); });
    cancel(successDismissTimer_);
    successDismissTimer_ = scheduleTimer(state->successDuration(), [this, event] { finishRecoverySuccess(event); });
}

void AlertService::finishRecoverySuccess(const ReminderEvent& event) {
    // Dismissal stores dismissedAt and posts the reset first, so the success callback posted next
    // runs after the state is cleared.
    dismissReminder(event);
    post([this] {
        if (onReminderRecoverySuccess) onReminderRecoverySuccess();
    });
}

// Clearing reminderActiveOrPending_ together with the other fields lets evaluate trigger again.
// The panel closes now, while the visibility callback runs on a later turn.
void AlertService::resetReminderPresentation() {
    cancel(dismissTimer_);
    cancel(recoveryHoldTimer_);
    cancel(successDismissTimer_);
    reminderActiveOrPending_ = false;
    currentReminderEvent_.reset();
    activeReminderState_.reset();
    latestReminderStrain_.reset();
    post([this] {
        if (onReminderOverlayVisibilityChanged) onReminderOverlayVisibilityChanged(false);
    });
    closeOverlayPanel(std::exchange(activeOverlayWindow_, nullptr));
}

// MARK: Recalibration prompt

void AlertService::showMiniRecalibrationPrompt(const UserSettings& settings, double durationSeconds) {
    // Closing the previous prompt and building the new one both happen on a later turn; without a
    // factory or a panel, no prompt is left.
    post([this, settings, durationSeconds] {
        closeOverlayPanel(std::exchange(activeMiniRecalibrationWindow_, nullptr));
        if (!panels_) return;
        OverlayPanelPtr panel = panels_->makeMiniRecalibrationPanel(
            {settings.reminderPresentationStyle, settings.reminderColorPalette, settings.reminderCustomHex,
             settings.reminderCustomHexSecondary, durationSeconds});
        if (!panel) return;
        panel->show();
        activeMiniRecalibrationWindow_ = std::move(panel);
    });
}

void AlertService::dismissMiniRecalibrationPrompt() {
    post([this] { closeOverlayPanel(std::exchange(activeMiniRecalibrationWindow_, nullptr)); });
}

}  // namespace alignetta
