/*
 * A test double for the menu popover's environment. Public fields hold what the popover reads, and
 * each action appends its name to calls. set() changes the session state and emits changed().
 * startSession runs onStart, which by default makes the session active, and stopSession returns it
 * to idle. The other actions only record, except recheck, which also runs onRecheck when set.
 */
#pragma once

#include "views/menu/MenuPopoverEnvironment.h"

#include <QStringList>

#include <functional>

namespace alignetta::test {

// Records the popover's calls; values are set by the test, which emits
// changed() through set().
class FakePopoverEnvironment final : public menu::MenuPopoverEnvironment {
public:
    SessionState::Kind state = SessionState::Kind::idle;
    std::optional<PostureSample> sample;
    std::optional<DaySummary> summary;
    MonitoringSuspensionReason reason = MonitoringSuspensionReason::notInFrame;
    // Default settings built for the singleton identifier.
    UserSettings userSettings = UserSettings::makeDefault(UserSettings::singletonID());
    // What startSession does; by default it makes the session active.
    std::function<void()> onStart = [this] { set(SessionState::Kind::active); };
    // Empty by default; recheckCameraPermission calls it only when a test has set it.
    std::function<void()> onRecheck;
    // Action names in call order, so tests can check both which actions ran and in what sequence.
    QStringList calls;
    bool pendingStart = false;

    // A test should change state through set() rather than the field whenever the popover must
    // notice, because only set() emits changed().
    void set(SessionState::Kind newState) {
        state = newState;
        emit changed();
    }

    SessionState::Kind sessionState() const override { return state; }
    std::optional<PostureSample> latestSample() const override { return sample; }
    std::optional<DaySummary> todaySummary() const override { return summary; }
    MonitoringSuspensionReason lastSuspensionReason() const override { return reason; }
    UserSettings settings() const override { return userSettings; }

    void startSession() override {
        calls << "start";
        onStart();
    }
    void stopSession() override {
        calls << "stop";
        set(SessionState::Kind::idle);
    }
    void resumeSession() override { calls << "resume"; }
    void recheckCameraPermission() override {
        calls << "recheck";
        if (onRecheck) onRecheck();
    }
    // Records the call with the flag's value and keeps the flag in pendingStart for tests to read.
    void setPendingSessionStartAfterCalibration(bool pending) override {
        calls << QStringLiteral("pending=%1").arg(pending);
        pendingStart = pending;
    }
    void requestLiveRecalibration() override { calls << "recalibrate"; }
    void requestLiveView() override { calls << "live"; }
    void requestHistory() override { calls << "history"; }
    void requestSettings() override { calls << "settings"; }
    void refreshTodaySummary() override { calls << "refreshToday"; }
    void quitWithoutConfirmation() override { calls << "quit"; }
};

}  // namespace alignetta::test
