#pragma once

#include "model/PostureSample.h"
#include "model/ReminderEvent.h"
#include "model/UserSettings.h"

namespace alignetta {

// The reminder service as its callers see it. Main thread only.
class AlertServiceProtocol {
public:
    static constexpr double defaultWarmupSeconds = 3.0;

    virtual ~AlertServiceProtocol() = default;

    // Judges one recorded sample against the settings.
    virtual void evaluate(const PostureSample& sample, const UserSettings& settings) = 0;
    // Holds back reminders for `seconds` from now and clears the bad-posture
    // clock.
    virtual void startWarmup(double seconds = defaultWarmupSeconds) = 0;
    // Ends the reminder of `event`: stores its dismissal time and closes it.
    virtual void dismissReminder(const ReminderEvent& event) = 0;
    // Ends the current reminder, if any, or resets whatever is still shown.
    virtual void dismissActiveReminder() = 0;
    // Shows the short prompt of an automatic recalibration until dismissed.
    virtual void showMiniRecalibrationPrompt(const UserSettings& settings, double durationSeconds) = 0;
    virtual void dismissMiniRecalibrationPrompt() = 0;
};

}  // namespace alignetta
