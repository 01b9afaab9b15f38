/*
 * Backs the enumeration classes with text tables indexed by each case's position in its Value
 * enum. Each rawValue, displayName and qualityLabel reads the table entry at the case's index.
 * Each fromRawValue runs the shared lookup over the raw table and turns a matching index back into
 * a case. The strain helpers map numbers to SeverityLevel bands, and the case lists are built once
 * on first use.
 */
#include "model/Enumerations.h"

#include <array>
#include <cmath>

namespace alignetta {

namespace {

// A linear scan compares the whole text, case-sensitively, and the matching index i becomes
// Value(i). So every table must list its texts in the enum's declaration order and have one entry
// per case.
template <typename Enum, std::size_t N>
std::optional<Enum> lookup(const std::array<const char*, N>& texts, const QString& raw) {
    for (std::size_t i = 0; i < N; ++i) {
        if (raw == QLatin1String(texts[i])) return Enum(static_cast<typename Enum::Value>(i));
    }
    return std::nullopt;
}

constexpr std::array<const char*, 3> kSeverityRaw = {"green", "yellow", "red"};
constexpr std::array<const char*, 4> kMetricRaw = {"forwardHeadLean", "bodyLean", "headTilt", "shoulderHunch"};
constexpr std::array<const char*, 4> kMetricDisplay = {"Forward Head Lean", "Body Lean", "Head Tilt",
                                                       "Shoulder Hunch"};
constexpr std::array<const char*, 2> kStyleRaw = {"popup", "notch"};
constexpr std::array<const char*, 2> kStyleDisplay = {"Popup", "Notch"};
constexpr std::array<const char*, 11> kPaletteRaw = {"sky",    "mint",  "sunset",   "citrus", "lagoon", "cocoa",
                                                     "rose",   "aurora", "lavender", "ember",  "custom"};
constexpr std::array<const char*, 11> kPaletteDisplay = {"Sky",  "Mint",   "Oahu",     "Citrus", "Lagoon", "Cocoa",
                                                         "Rose", "Aurora", "Lavender", "Pebble", "Custom"};
constexpr std::array<const char*, 3> kBackendRaw = {"Standard", "Best", "MediaPipe Pose"};
constexpr std::array<const char*, 3> kBackendLabel = {"Standard", "Best", "Best"};

}  // namespace

SeverityLevel SeverityLevel::forStrain(std::int64_t strain) {
    // Example: 25 is green, 26 and 50 are yellow, and 51 is red; for whole numbers these bands
    // match forAverageStrain.
    if (strain < 26) return green;
    if (strain <= 50) return yellow;
    return red;
}

SeverityLevel SeverityLevel::forAverageStrain(double strain) {
    // Example: 25.0 is green, 25.01 and 50.0 are yellow, and 50.5 is red.
    if (strain <= 25.0) return green;
    if (strain <= 50.0) return yellow;
    return red;
}

SeverityLevel SeverityLevel::forStrainMinutes(std::int64_t low, std::int64_t moderate, std::int64_t high) {
    // Example: low 3, moderate 5, high 5 gives red; low 10, moderate 10, high 5 gives yellow; low
    // 10, moderate 4, high 2 gives green.
    if (high >= low && high >= moderate) return red;
    if (moderate >= low) return yellow;
    return green;
}

QString SeverityLevel::rawValue() const { return QLatin1String(kSeverityRaw[static_cast<std::size_t>(value_)]); }
std::optional<SeverityLevel> SeverityLevel::fromRawValue(const QString& raw) {
    return lookup<SeverityLevel>(kSeverityRaw, raw);
}

const std::vector<StrainMetricType>& StrainMetricType::allCases() {
    // A function-local static is built once on the first call and returned by reference, so all
    // callers share one vector.
    static const std::vector<StrainMetricType> cases{forwardHeadLean, bodyLean, headTilt, shoulderHunch};
    return cases;
}
QString StrainMetricType::displayName() const { return QLatin1String(kMetricDisplay[static_cast<std::size_t>(value_)]); }
QString StrainMetricType::rawValue() const { return QLatin1String(kMetricRaw[static_cast<std::size_t>(value_)]); }
std::optional<StrainMetricType> StrainMetricType::fromRawValue(const QString& raw) {
    return lookup<StrainMetricType>(kMetricRaw, raw);
}

const std::vector<ReminderPresentationStyle>& ReminderPresentationStyle::allCases() {
    static const std::vector<ReminderPresentationStyle> cases{popup, notch};
    return cases;
}
QString ReminderPresentationStyle::displayName() const { return QLatin1String(kStyleDisplay[static_cast<std::size_t>(value_)]); }
QString ReminderPresentationStyle::rawValue() const { return QLatin1String(kStyleRaw[static_cast<std::size_t>(value_)]); }
std::optional<ReminderPresentationStyle> ReminderPresentationStyle::fromRawValue(const QString& raw) {
    return lookup<ReminderPresentationStyle>(kStyleRaw, raw);
}

const std::vector<ReminderColorPalette>& ReminderColorPalette::pickerCases() {
    // The list is out of declaration order and skips three cases, so a picker index is not a Value
    // index.
    static const std::vector<ReminderColorPalette> cases{sky, mint, sunset, citrus, cocoa, rose, pebble, custom};
    return cases;
}
QString ReminderColorPalette::displayName() const {
    return QLatin1String(kPaletteDisplay[static_cast<std::size_t>(value_)]);
}
QString ReminderColorPalette::rawValue() const { return QLatin1String(kPaletteRaw[static_cast<std::size_t>(value_)]); }
std::optional<ReminderColorPalette> ReminderColorPalette::fromRawValue(const QString& raw) {
    return lookup<ReminderColorPalette>(kPaletteRaw, raw);
}

const std::vector<DetectionBackend>& DetectionBackend::allCases() {
    static const std::vector<DetectionBackend> cases{best};
    return cases;
}
// Reads kBackendLabel rather than kBackendRaw, so mediaPipePose shows the same label as best while
// keeping its own stored text.
QString DetectionBackend::qualityLabel() const { return QLatin1String(kBackendLabel[static_cast<std::size_t>(value_)]); }
QString DetectionBackend::rawValue() const { return QLatin1String(kBackendRaw[static_cast<std::size_t>(value_)]); }
std::optional<DetectionBackend> DetectionBackend::fromRawValue(const QString& raw) {
    return lookup<DetectionBackend>(kBackendRaw, raw);
}

}  // namespace alignetta
