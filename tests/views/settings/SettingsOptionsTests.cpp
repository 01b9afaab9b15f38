/*
 * Tests for the settings option tables, their label and caption helpers, section title parsing,
 * and the posture score focus presets. Each table is checked in full and in order, so adding,
 * removing or reordering an option fails here. The focus tests pin both directions: from a focus
 * to its four weights, and from four weights back to a focus within a tolerance.
 */
#include "views/settings/SettingsOptions.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace alignetta::settings;

namespace {

// Maps each option value through the given label function and keeps the table's order.
QStringList labels(const std::vector<std::int64_t>& options, QString (*label)(std::int64_t)) {
    QStringList result;
    for (std::int64_t value : options) result << label(value);
    return result;
}

}  // namespace

TEST(SettingsOptions, PickerLabelsInOrder) {
    EXPECT_EQ(labels(durationOptions(), durationLabel), QStringList({"5s", "10s", "15s", "30s", "60s"}));
    EXPECT_EQ(labels(cooldownOptions(), cooldownLabel),
              QStringList({"30 seconds", "1 minute", "2 minutes", "5 minutes", "10 minutes"}));
    EXPECT_EQ(labels(autoDismissOptions(), autoDismissLabel), QStringList({"10s", "15s", "30s", "Never"}));
}

// Below 60 the count is printed in seconds as it stands. From 60 upward it is floored to whole
// minutes, for example 119 gives 1 minute and 179 gives 2 minutes, and only exactly one minute is
// singular.
TEST(SettingsOptions, CooldownWordingFollowsTheMinuteRule) {
    const std::vector<std::pair<std::int64_t, QString>> cases{
        {59, "59 seconds"}, {60, "1 minute"}, {119, "1 minute"}, {120, "2 minutes"}, {179, "2 minutes"},
        {0, "0 seconds"},   {1, "1 seconds"}};
    for (const auto& [seconds, label] : cases) EXPECT_EQ(cooldownLabel(seconds), label) << seconds;
}

TEST(SettingsOptions, CadenceTableAndSensitivityNames) {
    QStringList cadence;
    for (const CadenceOption& option : cadenceOptions()) cadence << option.label + "=" + QString::number(option.ms);
    // Each cadence label is paired with its interval in milliseconds, which is what gets stored.
    EXPECT_EQ(cadence, QStringList({"5x per sec=200", "2x per sec=500", "1x per sec=1000", "Every 2 sec=2000",
                                    "Every 5 sec=5000"}));
    QStringList presets;
    for (const SensitivityPreset& preset : sensitivityPresets())
        presets << QString::number(preset.value) + "=" + preset.title;
    EXPECT_EQ(presets, QStringList({"0=Low", "1=Standard (Recommended)", "2=High"}));
}

TEST(SettingsOptions, ThresholdTextAndDurationCaption) {
    // Only 25 carries the Recommended tag. Nearby values such as 27 and 30 show as bare numbers.
    EXPECT_EQ(thresholdValueText(25), "25 (Recommended)");
    EXPECT_EQ(thresholdValueText(30), "30");
    EXPECT_EQ(thresholdValueText(27), "27");
    // The caption takes the threshold first and the duration in seconds second.
    EXPECT_EQ(durationCaption(27, 45), "Remind me if posture strain has been >27 for 45s");
}

TEST(SettingsOptions, SectionTitlesParseOnlyExactly) {
    QStringList titles;
    for (SettingsSection section : allSettingsSections()) {
        titles << settingsSectionTitle(section);
        EXPECT_EQ(settingsSectionFromTitle(settingsSectionTitle(section)), section);
    }
    EXPECT_EQ(titles, QStringList({"General", "Reminders", "Advanced", "Account", "Feedback"}));
    // Parsing accepts only the exact title. A different case, trailing whitespace, an empty string
    // or an unknown title all give no section.
    for (const char* wrong : {"general", "General ", "", "Privacy"})
        EXPECT_FALSE(settingsSectionFromTitle(wrong).has_value()) << wrong;
}

TEST(PostureScoreFocus, WeightsTitlesAndRawValues) {
    struct Case {
        PostureScoreFocus focus;
        const char* raw;
        const char* title;
        MetricWeights weights;
    };
    // For a focus, the chosen weight becomes 0.6, and the other three none weights are scaled so
    // that together they total 0.4. For bodyLean the others sum to 0.4 + 0.1 + 0.2 = 0.7, giving a
    // scale of 0.4 / 0.7. For shoulderHunch they sum to 0.8, giving a scale of 0.5.
    const double share = 0.4 / 0.7;
    const std::vector<Case> cases{
        {PostureScoreFocus::none, "none", "None (Recommended)", {0.4, 0.2, 0.1, 0.2}},
        {PostureScoreFocus::forwardHead, "forwardHead", "Forward Head Lean", {0.6, 0.16, 0.08, 0.16}},
        {PostureScoreFocus::bodyLean, "bodyLean", "Body Lean", {share * 0.4, 0.6, share * 0.1, share * 0.2}},
        {PostureScoreFocus::shoulderHunch, "shoulderHunch", "Shoulder Hunch", {0.2, 0.1, 0.6, 0.1}},
        {PostureScoreFocus::headTilt, "headTilt", "Head Tilt", {share * 0.4, share * 0.2, share * 0.1, 0.6}},
    };
    ASSERT_EQ(allPostureScoreFocuses().size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(allPostureScoreFocuses()[i], c.focus);
        EXPECT_EQ(postureScoreFocusRawValue(c.focus), c.raw);
        EXPECT_EQ(postureScoreFocusTitle(c.focus), c.title);
        const MetricWeights weights = postureScoreFocusWeights(c.focus);
        for (std::size_t j = 0; j < 4; ++j) EXPECT_NEAR(weights[j], c.weights[j], 1e-12) << c.raw << " " << j;
        // Every preset's weights must map back to that same preset. For none this also means that
        // no other preset claims the none weights.
        EXPECT_EQ(matchingPostureScoreFocus(weights), c.focus) << c.raw;
    }
    // 0.4 × 0.4 / 0.7 ≈ 0.22857, and 0.1 × 0.4 / 0.7 ≈ 0.05714. These four-place values are the
    // ones reused in the rounding case below.
    EXPECT_NEAR(postureScoreFocusWeights(PostureScoreFocus::bodyLean)[0], 0.2286, 1e-4);
    EXPECT_NEAR(postureScoreFocusWeights(PostureScoreFocus::headTilt)[2], 0.0571, 1e-4);
}

TEST(PostureScoreFocus, MatchingIsStrictlyWithinATenThousandth) {
    // Within the tolerance on every weight: still the focus.
    EXPECT_EQ(matchingPostureScoreFocus({0.6 + 0.00009, 0.16 - 0.00009, 0.08, 0.16}), PostureScoreFocus::forwardHead);
    // One weight off by a bit more than the tolerance: no focus matches.
    EXPECT_EQ(matchingPostureScoreFocus({0.6, 0.16, 0.08, 0.16 + 0.00011}), PostureScoreFocus::none);
    // Weights rounded to four places still read as their focus.
    EXPECT_EQ(matchingPostureScoreFocus({0.2286, 0.6, 0.0571, 0.1143}), PostureScoreFocus::bodyLean);
    // Weights that match no preset fall back to none.
    EXPECT_EQ(matchingPostureScoreFocus({0.25, 0.25, 0.25, 0.25}), PostureScoreFocus::none);
}
