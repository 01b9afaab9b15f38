/*
 * Tests how default settings depend on the screens present. A screen counts as notched only if it
 * is listed as built in, has a display number, and has both top areas with positive width, leaving
 * a gap of more than 20 points between them. The default reminder style is then notch, and popup
 * otherwise. makeDefault reads screens through a process-wide provider, which the guard swaps for
 * a fake and then clears. The remaining tests pin each default value and the preset-to-offset
 * mapping.
 */
#include "model/UserSettings.h"

#include "support/FakeScreens.h"

#include <gtest/gtest.h>


using namespace alignetta;

namespace {

using test::FakeScreens;

// Builds a screen of the given width and 900 high; each side given a width gets a 24-high area
// along the top edge, the left one at x 0 and the right one flush with the right edge.
ScreenInfo screen(const QString& name, std::uint32_t display, double width, std::optional<double> left,
                  std::optional<double> right) {
    ScreenInfo info;
    info.identifier = name;
    info.displayID = display;
    info.frame = QRectF(0, 0, width, 900);
    if (left) info.auxiliaryTopLeftArea = QRectF(0, 876, *left, 24);
    if (right) info.auxiliaryTopRightArea = QRectF(width - *right, 876, *right, 24);
    return info;
}

// A built-in 1512-wide screen whose camera housing leaves `gap` points.
ScreenInfo notched(double gap) { return screen("builtin", 1, 1512, (1512 - gap) / 2, (1512 - gap) / 2); }

// Installs a fake as the current screen provider for one scope and clears it on destruction, so
// code outside the scope falls back to Qt's screens.
class ScreenProviderGuard {
public:
    explicit ScreenProviderGuard(std::shared_ptr<const ScreenProvider> fake) { ScreenProvider::setCurrent(fake); }
    ~ScreenProviderGuard() { ScreenProvider::setCurrent(nullptr); }
};

}  // namespace

TEST(NotchedScreen, Decision) {
    struct Case {
        const char* name;
        ScreenInfo info;
        bool builtIn;
        bool notchedExpected;
    };
    // Same notched screen as the first case with only its display number removed, so the number
    // alone decides the outcome.
    ScreenInfo noNumber = notched(200);
    noNumber.displayID.reset();
    // For notched(20.5) each area is 745.75 wide, leaving a 20.5 gap; notched(20) gives 746 per
    // side and a gap of exactly 20, which is not enough.
    const std::vector<Case> cases{
        {"built-in with a wide housing", notched(200), true, true},
        {"gap of just over 20", notched(20.5), true, true},
        {"gap of exactly 20", notched(20), true, false},
        {"external display", notched(200), false, false},
        {"only the left area", screen("builtin", 1, 1512, 600, std::nullopt), true, false},
        {"only the right area", screen("builtin", 1, 1512, std::nullopt, 600), true, false},
        {"a zero-width area", screen("builtin", 1, 1512, 0, 600), true, false},
        {"no display number", noNumber, true, false},
    };
    for (const auto& c : cases) {
        FakeScreens screens;
        screens.main = c.info;
        screens.all = {c.info};
        // The built-in list holds display 1, the number the helper gave this screen, so only cases
        // flagged built-in pass that check.
        if (c.builtIn) screens.builtIn.push_back(1);
        EXPECT_EQ(UserSettings::notchedBuiltInScreen(screens).has_value(), c.notchedExpected) << c.name;
        EXPECT_EQ(UserSettings::defaultReminderPresentationStyle(screens),
                  c.notchedExpected ? ReminderPresentationStyle::notch : ReminderPresentationStyle::popup)
            << c.name;
    }
}

TEST(NotchedScreen, FindsBuiltInScreenBehindExternalMain) {
    FakeScreens screens;
    const ScreenInfo external = screen("external", 2, 2560, std::nullopt, std::nullopt);
    const ScreenInfo builtIn = notched(200);
    screens.main = external;
    screens.all = {external, builtIn};
    screens.builtIn = {1};
    // The external main screen has no top areas, so finding the built-in one shows that every
    // screen is scanned; an empty fake finds nothing.
    const auto found = UserSettings::notchedBuiltInScreen(screens);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->identifier, "builtin");

    FakeScreens none;
    EXPECT_FALSE(UserSettings::notchedBuiltInScreen(none).has_value());
}

TEST(NotchedScreen, MakeDefaultFollowsTheInstalledScreens) {
    auto fake = std::make_shared<FakeScreens>();
    fake->main = notched(200);
    fake->all = {*fake->main};
    fake->builtIn = {1};
    {
        // Inside this scope makeDefault sees the fake notched screen and picks notch; once the
        // guard is gone the provider is cleared again.
        ScreenProviderGuard guard(fake);
        EXPECT_EQ(UserSettings::makeDefault(QUuid::createUuid()).reminderPresentationStyle,
                  ReminderPresentationStyle::notch);
    }
    // Qt screens (offscreen in tests) have no notch.
    EXPECT_EQ(UserSettings::makeDefault(QUuid::createUuid()).reminderPresentationStyle,
              ReminderPresentationStyle::popup);
}

TEST(UserSettingsDefaults, Values) {
    const QUuid id = QUuid::createUuid();
    const UserSettings s = UserSettings::makeDefault(id);
    EXPECT_EQ(s.id, id);
    EXPECT_EQ(s.inferenceCadenceMs, 500);
    EXPECT_FALSE(s.launchAtLogin);
    EXPECT_TRUE(s.showInDock);
    EXPECT_FALSE(s.showPostureStrainInTaskBar);
    EXPECT_FALSE(s.showDebuggingTool);
    EXPECT_EQ(s.postureSensitivityPreset, 1);
    EXPECT_EQ(s.reminderThresholdStrain, 25);
    EXPECT_EQ(s.reminderSustainedDurationSeconds, 30);
    EXPECT_EQ(s.reminderCooldownSeconds, 300);
    EXPECT_EQ(s.reminderAutoDismissSeconds, 30);
    EXPECT_EQ(s.reminderColorPalette, ReminderColorPalette::pebble);
    EXPECT_EQ(s.reminderCustomHex, "#FF9D70");
    EXPECT_EQ(s.reminderCustomHexSecondary, "#DB6F8E");
    EXPECT_EQ(s.detectionModelQuality, DetectionBackend::best);
    EXPECT_DOUBLE_EQ(s.forwardHeadWeight, 0.40);
    EXPECT_DOUBLE_EQ(s.bodyLeanWeight, 0.20);
    EXPECT_DOUBLE_EQ(s.shoulderRoundingWeight, 0.10);
    EXPECT_DOUBLE_EQ(s.neckAngleWeight, 0.20);
    for (double threshold : {s.forwardHeadThreshold, s.bodyLeanThreshold, s.shoulderRoundingThreshold,
                             s.neckAngleThreshold}) {
        EXPECT_DOUBLE_EQ(threshold, 25.0);
    }
    for (double percent : {s.forwardHeadSensitivityPercent, s.bodyLeanSensitivityPercent,
                           s.shoulderHunchSensitivityPercent, s.headTiltSensitivityPercent}) {
        EXPECT_DOUBLE_EQ(percent, 0.0);
    }
    // The singleton id is fixed and does not depend on makeDefault's argument.
    EXPECT_EQ(UserSettings::singletonID().toString(QUuid::WithoutBraces), "00000000-0000-0000-0000-000000000001");
}

TEST(UserSettingsDefaults, PresetSensitivityOffset) {
    // Only presets 0, 1 and 2 are mapped, to -10, 0 and +10 percent; values above or below that
    // range give 0.
    const std::vector<std::pair<int, double>> cases{{0, -10.0}, {1, 0.0}, {2, 10.0}, {3, 0.0}, {-1, 0.0}};
    for (const auto& [preset, offset] : cases) {
        // Each case starts from fresh defaults, so only the preset differs.
        UserSettings s = UserSettings::makeDefault(UserSettings::singletonID());
        s.postureSensitivityPreset = preset;
        EXPECT_DOUBLE_EQ(s.presetSensitivityOffsetPercent(), offset) << preset;
    }
}
