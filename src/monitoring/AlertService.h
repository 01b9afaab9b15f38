#pragma once

#include "monitoring/AlertServiceProtocol.h"
#include "monitoring/ReminderEventWriter.h"
#include "monitoring/ReminderPanelFactory.h"
#include "monitoring/ReminderToastState.h"
#include "platform/Scheduler.h"
#include "platform/WorkItem.h"
#include "storage/StorageServiceProtocol.h"

#include <QDateTime>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace alignetta {

// Decides when strained posture has lasted long enough for a reminder, stores
// one reminder event per reminder, shows it through the panel factory,
// follows the user's recovery and ends it.
//
// Per sample (evaluate): the shown reminder is updated first, whatever the
// sample's confidence; then a sample below the confidence gate (0.5) counts a
// failure and stops; a strain below the threshold clears the bad-posture
// clock; otherwise the clock starts (if not running) and a reminder is
// triggered once the warm-up is over, the clock has run the sustained time,
// no reminder is pending and the cooldown since the last dismissal has
// passed. Equal values pass every comparison.
//
// A shown reminder ends when the strain has stayed at or below 25 for 4 s in
// total (interruptions keep the time gained), followed by a 2 s success
// phase; when the auto-dismiss time runs out; or when it is dismissed.
//
// Threads: every member is called on the main thread. `mainQueue` is the
// main thread's scheduler: posted work (toast-state writes, the presentation,
// the callbacks) runs there on a later turn, in posting order, and the three
// timers are scheduled on it. Event saves and updates run on the
// ReminderEventWriter's serial queue; their callbacks come back through
// `mainQueue`. Posted work and timers do nothing once the service is gone.
class AlertService final : public AlertServiceProtocol {
public:
    static constexpr double confidenceGate = 0.5;

    struct Dependencies {
        std::shared_ptr<Clock> clock;           // default: the system clock
        std::shared_ptr<Scheduler> mainQueue;   // default: MainQueue::scheduler()
        // Without a factory no panel is shown; the reminder flow is the same.
        std::shared_ptr<ReminderPanelFactory> panels;
    };

    explicit AlertService(std::shared_ptr<StorageServiceProtocol> storage, Dependencies dependencies = {});
    ~AlertService() override;
    AlertService(const AlertService&) = delete;
    AlertService& operator=(const AlertService&) = delete;

    // AlertServiceProtocol
    void evaluate(const PostureSample& sample, const UserSettings& settings) override;
    void startWarmup(double seconds = defaultWarmupSeconds) override;
    void dismissReminder(const ReminderEvent& event) override;
    void dismissActiveReminder() override;
    void showMiniRecalibrationPrompt(const UserSettings& settings, double durationSeconds) override;
    void dismissMiniRecalibrationPrompt() override;

    void resetFailureCount() { consecutiveFailureCount_ = 0; }
    void resetSessionReminderCount() { sessionReminderCount_ = 0; }
    std::int64_t sessionReminderCount() const { return sessionReminderCount_; }
    std::int64_t consecutiveFailureCount() const { return consecutiveFailureCount_; }
    const std::optional<QUuid>& currentSessionId() const { return currentSessionId_; }
    void setCurrentSessionId(std::optional<QUuid> id) { currentSessionId_ = std::move(id); }

    // Waits, at most `timeout`, until the event saves and updates queued so
    // far have reached the store; for the quit path. Returns whether they did.
    bool drainEventWrites(std::chrono::milliseconds timeout);

    // Called on the main thread after every save and every update of an
    // event, failed or not.
    std::function<void()> onReminderEventsChanged;
    // Called on the main thread after a reminder has ended through recovery.
    std::function<void()> onReminderRecoverySuccess;
    // Called on the main thread with true once a reminder panel is shown and
    // with false when the presentation is reset.
    std::function<void(bool)> onReminderOverlayVisibilityChanged;

    // State, for observers and tests.
    const std::optional<QDateTime>& badPostureStartedAt() const { return badPostureStartedAt_; }
    const std::optional<QDateTime>& lastReminderEndedAt() const { return lastReminderEndedAt_; }
    const QDateTime& warmupEndsAt() const { return warmupEndsAt_; }
    bool isReminderActiveOrPending() const { return reminderActiveOrPending_; }
    const std::optional<ReminderEvent>& currentReminderEvent() const { return currentReminderEvent_; }
    const std::shared_ptr<ReminderToastState>& activeReminderState() const { return activeReminderState_; }
    bool hasAutoDismissTimer() const { return static_cast<bool>(dismissTimer_); }
    bool hasRecoveryHoldTimer() const { return static_cast<bool>(recoveryHoldTimer_); }
    bool hasSuccessDismissTimer() const { return static_cast<bool>(successDismissTimer_); }

private:
    // Runs fn on a later main-queue turn while the service still exists.
    void post(std::function<void()> fn);
    WorkItemPtr scheduleTimer(double seconds, std::function<void()> fn);
    QDateTime now() const { return clock_->now(); }

    void triggerReminder(const PostureSample& sample, const UserSettings& settings);
    // The completion of an event write: calls onReminderEventsChanged on the
    // main queue.
    std::function<void()> eventsChangedFromWriter();

    void presentReminder(const ReminderEvent& event, const PostureSample& sample, const UserSettings& settings);
    void updateActiveReminder(const PostureSample& sample);
    void startRecoveryHold(const ReminderEvent& event, const std::shared_ptr<ReminderToastState>& state);
    void pauseRecoveryHold(const std::shared_ptr<ReminderToastState>& state);
    bool isRecoveryComplete(const ReminderToastState& state) const;
    void completeRecovery(const ReminderEvent& event, const std::shared_ptr<ReminderToastState>& state);
    void finishRecoverySuccess(const ReminderEvent& event);
    void handleAutoDismissTimer();
    void resetReminderPresentation();

    std::shared_ptr<StorageServiceProtocol> storage_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Scheduler> mainQueue_;
    std::shared_ptr<ReminderPanelFactory> panels_;

    std::optional<QDateTime> badPostureStartedAt_;
    std::optional<QDateTime> lastReminderEndedAt_;
    std::int64_t consecutiveFailureCount_ = 0;
    QDateTime warmupEndsAt_;  // the distant past: no warm-up yet
    // The panels on screen; each is kept alive while the service refers to
    // it, and by its own collapse while it closes.
    OverlayPanelPtr activeOverlayWindow_;
    OverlayPanelPtr activeMiniRecalibrationWindow_;
    WorkItemPtr dismissTimer_;
    WorkItemPtr recoveryHoldTimer_;
    WorkItemPtr successDismissTimer_;
    bool reminderActiveOrPending_ = false;
    std::shared_ptr<ReminderToastState> activeReminderState_;
    std::optional<std::int64_t> latestReminderStrain_;
    std::optional<ReminderEvent> currentReminderEvent_;
    std::int64_t sessionReminderCount_ = 0;
    std::optional<QUuid> currentSessionId_;

    // Posted work and timers hold this weakly and find the service gone once
    // it has been released.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
    ReminderEventWriter writer_;
};

}  // namespace alignetta
