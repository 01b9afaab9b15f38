#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace alignetta::settings {

// The tabs of the Settings page, in their order; the raw value is the title.
enum class SettingsSection { general, reminders, advanced, account, feedback };

const std::vector<SettingsSection>& allSettingsSections();
QString settingsSectionTitle(SettingsSection section);
// Only one of the five titles exactly gives a section.
std::optional<SettingsSection> settingsSectionFromTitle(const QString& title);

struct CadenceOption {
    QString label;
    std::int64_t ms;
};
// The analysis frequencies offered by the Advanced section.
const std::vector<CadenceOption>& cadenceOptions();

// Seconds of strain before a reminder, of quiet between reminders, and of a
// reminder staying open (0: it stays until dismissed).
const std::vector<std::int64_t>& durationOptions();
const std::vector<std::int64_t>& cooldownOptions();
const std::vector<std::int64_t>& autoDismissOptions();

QString durationLabel(std::int64_t seconds);
QString cooldownLabel(std::int64_t seconds);
QString autoDismissLabel(std::int64_t seconds);

// The threshold slider runs 5...50 in steps of 5.
inline constexpr int thresholdMinimum = 5;
inline constexpr int thresholdMaximum = 50;
inline constexpr int thresholdStep = 5;
// "25 (Recommended)" for 25, else the number.
QString thresholdValueText(std::int64_t threshold);
// The italic line under "Only remind me after".
QString durationCaption(std::int64_t threshold, std::int64_t seconds);

struct SensitivityPreset {
    std::int64_t value;
    QString title;
};
const std::vector<SensitivityPreset>& sensitivityPresets();

// A view of the four metric weights; choosing one rewrites all four.
enum class PostureScoreFocus { none, forwardHead, bodyLean, shoulderHunch, headTilt };

// Forward head, body lean, shoulder rounding, neck angle.
using MetricWeights = std::array<double, 4>;

const std::vector<PostureScoreFocus>& allPostureScoreFocuses();
QString postureScoreFocusRawValue(PostureScoreFocus focus);
QString postureScoreFocusTitle(PostureScoreFocus focus);
MetricWeights postureScoreFocusWeights(PostureScoreFocus focus);
// The first focus whose weights are all within 0.0001 (strictly); none otherwise.
PostureScoreFocus matchingPostureScoreFocus(const MetricWeights& weights);

}  // namespace alignetta::settings
