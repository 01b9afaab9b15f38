/*
 * Supplies the fixed choices and display texts that the Settings sections offer: the tab order and
 * titles, analysis cadences, reminder timing options and their labels, sensitivity presets, and
 * posture-score focuses. Each list is a function-local static built on first call and returned by
 * reference, so callers can keep the reference and index into it. The tab bar relies on this by
 * mapping indexes of allSettingsSections to tabs. The focus functions work in both directions:
 * postureScoreFocusWeights turns a focus into four metric weights, and matchingPostureScoreFocus
 * finds which focus a stored weight set corresponds to by recomputing every candidate.
 */
#include "views/settings/SettingsOptions.h"

#include <algorithm>
#include <cmath>

namespace alignetta::settings {

const std::vector<SettingsSection>& allSettingsSections() {
    // This order is the order of the tabs, and settingsSectionFromTitle checks titles in this same
    // order.
    static const std::vector<SettingsSection> sections{SettingsSection::general, SettingsSection::reminders,
                                                       SettingsSection::advanced, SettingsSection::account,
                                                       SettingsSection::feedback};
    return sections;
}

QString settingsSectionTitle(SettingsSection section) {
    switch (section) {
    case SettingsSection::general: return QStringLiteral("General");
    case SettingsSection::reminders: return QStringLiteral("Reminders");
    case SettingsSection::advanced: return QStringLiteral("Advanced");
    case SettingsSection::account: return QStringLiteral("Account");
    case SettingsSection::feedback: return QStringLiteral("Feedback");
    }
    // Reached only when section holds a value outside the enumerators, and then gives an empty
    // string.
    return {};
}

// A linear scan with an exact, case-sensitive comparison against each title: "General" gives
// general, while "general" gives nullopt.
std::optional<SettingsSection> settingsSectionFromTitle(const QString& title) {
    for (SettingsSection section : allSettingsSections()) {
        if (settingsSectionTitle(section) == title) return section;
    }
    return std::nullopt;
}

const std::vector<CadenceOption>& cadenceOptions() {
    // Each label pairs with an interval in milliseconds. For example, "2x per sec" is 500 ms,
    // because 1000 / 500 = 2.
    static const std::vector<CadenceOption> options{
        {QStringLiteral("5x per sec"), 200},   {QStringLiteral("2x per sec"), 500},
        {QStringLiteral("1x per sec"), 1000},  {QStringLiteral("Every 2 sec"), 2000},
        {QStringLiteral("Every 5 sec"), 5000},
    };
    return options;
}

const std::vector<std::int64_t>& durationOptions() {
    static const std::vector<std::int64_t> options{5, 10, 15, 30, 60};
    return options;
}

const std::vector<std::int64_t>& cooldownOptions() {
    static const std::vector<std::int64_t> options{30, 60, 120, 300, 600};
    return options;
}

const std::vector<std::int64_t>& autoDismissOptions() {
    // The trailing 0 means the reminder stays open until dismissed, and autoDismissLabel shows it
    // as "Never".
    static const std::vector<std::int64_t> options{10, 15, 30, 0};
    return options;
}

// For example, 15 gives "15s".
QString durationLabel(std::int64_t seconds) { return QString::number(seconds) + QLatin1Char('s'); }

QString cooldownLabel(std::int64_t seconds) {
    // Values from 60 up are shown in whole minutes using integer division: 60 gives "1 minute",
    // 120 gives "2 minutes" and 300 gives "5 minutes". A value such as 90 also gives "1 minute",
    // since 90 / 60 is 1. Values below 60 stay in seconds, so 30 gives "30 seconds".
    if (seconds > 59) {
        const bool single = seconds >= 60 && seconds < 120;
        return QString::number(seconds / 60) + QStringLiteral(" minute") + (single ? QString() : QStringLiteral("s"));
    }
    return QString::number(seconds) + QStringLiteral(" seconds");
}

QString autoDismissLabel(std::int64_t seconds) {
    return seconds == 0 ? QStringLiteral("Never") : durationLabel(seconds);
}

QString thresholdValueText(std::int64_t threshold) {
    // Only an exact 25 gets the suffix; 20 gives "20".
    return threshold == 25 ? QStringLiteral("25 (Recommended)") : QString::number(threshold);
}

QString durationCaption(std::int64_t threshold, std::int64_t seconds) {
    // For example, threshold 25 and 10 seconds give "Remind me if posture strain has been >25 for
    // 10s".
    return QStringLiteral("Remind me if posture strain has been >") + QString::number(threshold) +
           QStringLiteral(" for ") + QString::number(seconds) + QLatin1Char('s');
}

const std::vector<SensitivityPreset>& sensitivityPresets() {
    // The presets are listed from low to high; each value is what is stored and each title is what
    // is shown.
    static const std::vector<SensitivityPreset> presets{
        {0, QStringLiteral("Low")},
        {1, QStringLiteral("Standard (Recommended)")},
        {2, QStringLiteral("High")},
    };
    return presets;
}

const std::vector<PostureScoreFocus>& allPostureScoreFocuses() {
    static const std::vector<PostureScoreFocus> focuses{PostureScoreFocus::none, PostureScoreFocus::forwardHead,
                                                        PostureScoreFocus::bodyLean, PostureScoreFocus::shoulderHunch,
                                                        PostureScoreFocus::headTilt};
    return focuses;
}

QString postureScoreFocusRawValue(PostureScoreFocus focus) {
    switch (focus) {
    case PostureScoreFocus::none: return QStringLiteral("none");
    case PostureScoreFocus::forwardHead: return QStringLiteral("forwardHead");
    case PostureScoreFocus::bodyLean: return QStringLiteral("bodyLean");
    case PostureScoreFocus::shoulderHunch: return QStringLiteral("shoulderHunch");
    case PostureScoreFocus::headTilt: return QStringLiteral("headTilt");
    }
    return {};
}

QString postureScoreFocusTitle(PostureScoreFocus focus) {
    switch (focus) {
    case PostureScoreFocus::none: return QStringLiteral("None (Recommended)");
    case PostureScoreFocus::forwardHead: return QStringLiteral("Forward Head Lean");
    case PostureScoreFocus::bodyLean: return QStringLiteral("Body Lean");
    case PostureScoreFocus::shoulderHunch: return QStringLiteral("Shoulder Hunch");
    case PostureScoreFocus::headTilt: return QStringLiteral("Head Tilt");
    }
    return {};
}

MetricWeights postureScoreFocusWeights(PostureScoreFocus focus) {
    // The base weights follow the MetricWeights order: forward head, body lean, shoulder rounding,
    // neck angle.
    constexpr MetricWeights base{0.4, 0.2, 0.1, 0.2};
    if (focus == PostureScoreFocus::none) return base;
    // This relies on the enum order, where each focus after none lines up with a weight index:
    // forwardHead maps to 0 and headTilt maps to 3.
    const std::size_t focused = static_cast<std::size_t>(focus) - 1;
    // The focused score gets 0.6; the other three share 0.4 in their base proportions.
    double others = 0.0;
    for (std::size_t i = 0; i < base.size(); ++i) {
        if (i != focused) others += base[i];
    }
    // Guards the division below. With these base weights, `others` is never below 0.5 (the
    // forwardHead case), so the guard matters only if the base weights change.
    const double divisor = std::max(others, 0.0001);
    MetricWeights weights{};
    for (std::size_t i = 0; i < base.size(); ++i) {
        // Worked example for forwardHead: others is 0.5, giving weights {0.6, 0.4/0.5*0.2 = 0.16,
        // 0.08, 0.16}. For shoulderHunch, others is 0.8, giving {0.2, 0.1, 0.6, 0.1}.
        weights[i] = i == focused ? 0.6 : (0.4 / divisor) * base[i];
    }
    return weights;
}

PostureScoreFocus matchingPostureScoreFocus(const MetricWeights& weights) {
    // none is checked first, so a set equal to the base weights gives none. A set that matches no
    // focus also gives none, so the result alone cannot tell "none" from a custom set.
    for (PostureScoreFocus focus : allPostureScoreFocuses()) {
        const MetricWeights candidate = postureScoreFocusWeights(focus);
        bool matches = true;
        for (std::size_t i = 0; i < candidate.size(); ++i) {
            // The negated comparison makes a NaN difference count as a mismatch.
            if (!(std::abs(candidate[i] - weights[i]) < 0.0001)) matches = false;
        }
        if (matches) return focus;
    }
    return PostureScoreFocus::none;
}

}  // namespace alignetta::settings
