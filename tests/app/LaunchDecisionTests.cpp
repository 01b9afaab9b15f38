/*
 * Table tests for two static launch decisions on AppDelegate. The first picks which window a
 * launch asks for from the session state and the open-settings value. The second decides whether a
 * calibration smoke run is requested. Both compare texts exactly, with no trimming and no case
 * folding.
 */
#include "app/AppDelegate.h"

#include <gtest/gtest.h>

using namespace alignetta;
using Request = AppDelegate::LaunchRequest;
using Kind = SessionState::Kind;

namespace {

// An uncalibrated state always asks for the menu popover, even when the settings value is set. In
// any other state, only the exact text "1" asks for settings, and every other value, or none, asks
// for nothing.
TEST(LaunchRequest, PopoverWithoutCalibrationElseSettingsOnlyForExactlyOne) {
    struct Case {
        Kind state;
        std::optional<QString> openSettings;
        Request expected;
    };
    const std::vector<Case> cases = {
        {Kind::uncalibrated, std::nullopt, Request::menuPopover},
        {Kind::uncalibrated, "1", Request::menuPopover},  // never both
        {Kind::idle, "1", Request::settings},
        {Kind::cameraPermissionDenied, "1", Request::settings},
        {Kind::idle, std::nullopt, Request::none},
        {Kind::idle, "true", Request::none},
        {Kind::idle, " 1", Request::none},
        {Kind::idle, "1 ", Request::none},
        {Kind::idle, "", Request::none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppDelegate::launchRequest(c.state, c.openSettings), c.expected)
            << int(c.state) << " " << c.openSettings.value_or("<unset>").toStdString();
}

// Either source turns the smoke run on: an automation value equal to calibration_smoke, or an
// argument equal to --calibration-smoke at any position. A value form of the flag, such as
// --calibration-smoke=1, does not count.
TEST(LaunchRequest, CalibrationSmokeOnTheExactValueOrFlagAnywhere) {
    struct Case {
        std::optional<QString> automation;
        QStringList arguments;
        bool expected;
    };
    const std::vector<Case> cases = {
        {"calibration_smoke", {"alignetta"}, true},
        {"Calibration_Smoke", {"alignetta"}, false},
        {"calibration_smoke ", {"alignetta"}, false},
        {std::nullopt, {"alignetta", "--calibration-smoke"}, true},
        {std::nullopt, {"alignetta", "--calibration-smoke", "alignetta://auth/callback"}, true},
        {std::nullopt, {"alignetta", "--calibration-smoke=1"}, false},
        {std::nullopt, {"alignetta"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppDelegate::isCalibrationSmokeRequested(c.automation, c.arguments), c.expected)
            << c.automation.value_or("<unset>").toStdString() << " " << c.arguments.join(' ').toStdString();
}

}  // namespace
