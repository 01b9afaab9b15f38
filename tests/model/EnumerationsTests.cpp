/*
 * Pins the text form of the shared enumerations and their lookups. Each enumeration maps to one
 * exact raw string and back, and lookups reject any other text, including differences in case or
 * spacing. The tests also fix the listed cases, labels and picker subsets. They cover the severity
 * banding rules for integer strain, average strain and strain-minute counts, and check that
 * decodeRawValue turns an unknown text into a dataCorrupted DecodingError.
 */
#include "model/DecodingError.h"
#include "model/Enumerations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unordered_set>

using namespace alignetta;

namespace {

// Asserts both directions for each pair. rawValue gives exactly the listed text, and fromRawValue
// of that text gives the value back.
template <typename Enum>
void expectRawTexts(const std::vector<std::pair<Enum, const char*>>& table) {
    for (const auto& [value, text] : table) {
        EXPECT_EQ(value.rawValue(), QString::fromLatin1(text));
        EXPECT_EQ(Enum::fromRawValue(QString::fromLatin1(text)), value) << text;
    }
}

}  // namespace

TEST(SharedEnumerations, RawTextsRoundTrip) {
    expectRawTexts<SeverityLevel>(
        {{SeverityLevel::green, "green"}, {SeverityLevel::yellow, "yellow"}, {SeverityLevel::red, "red"}});
    expectRawTexts<StrainMetricType>({{StrainMetricType::forwardHeadLean, "forwardHeadLean"},
                                      {StrainMetricType::bodyLean, "bodyLean"},
                                      {StrainMetricType::headTilt, "headTilt"},
                                      {StrainMetricType::shoulderHunch, "shoulderHunch"}});
    expectRawTexts<ReminderPresentationStyle>(
        {{ReminderPresentationStyle::popup, "popup"}, {ReminderPresentationStyle::notch, "notch"}});
    expectRawTexts<ReminderColorPalette>(
        {{ReminderColorPalette::sky, "sky"},         {ReminderColorPalette::mint, "mint"},
         {ReminderColorPalette::sunset, "sunset"},   {ReminderColorPalette::citrus, "citrus"},
         {ReminderColorPalette::lagoon, "lagoon"},   {ReminderColorPalette::cocoa, "cocoa"},
         {ReminderColorPalette::rose, "rose"},       {ReminderColorPalette::aurora, "aurora"},
         {ReminderColorPalette::lavender, "lavender"}, {ReminderColorPalette::pebble, "ember"},
         {ReminderColorPalette::custom, "custom"}});
    expectRawTexts<DetectionBackend>({{DetectionBackend::standard, "Standard"},
                                      {DetectionBackend::best, "Best"},
                                      {DetectionBackend::mediaPipePose, "MediaPipe Pose"}});
}

TEST(SharedEnumerations, RejectsTextsThatAreNoRawValue) {
    // Matching is exact. "pebble" is rejected because the raw value is "ember", "Sky" and " sky"
    // differ by case or a space, and an empty string matches nothing.
    for (const char* text : {"pebble", "Sky", "purple", "", " sky"}) {
        EXPECT_FALSE(ReminderColorPalette::fromRawValue(text).has_value()) << text;
    }
    for (const char* text : {"best", "standard", "MediaPipePose", "BEST", ""}) {
        EXPECT_FALSE(DetectionBackend::fromRawValue(text).has_value()) << text;
    }
    for (const char* text : {"orange", "Green", "green ", ""}) {
        EXPECT_FALSE(SeverityLevel::fromRawValue(text).has_value()) << text;
    }
    EXPECT_FALSE(StrainMetricType::fromRawValue("ForwardHeadLean").has_value());
    EXPECT_FALSE(ReminderPresentationStyle::fromRawValue("Popup").has_value());
}

TEST(SharedEnumerations, DecodingAnInvalidTextIsDataCorrupted) {
    try {
        decodeRawValue<ReminderColorPalette>("reminderColorPalette", "purple");
        FAIL() << "decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), DecodingError::Kind::dataCorrupted);
        // The description must name both the enumeration type and the offending text.
        EXPECT_TRUE(error.description().contains("ReminderColorPalette"));
        EXPECT_TRUE(error.description().contains("purple"));
    }
    EXPECT_EQ(decodeRawValue<ReminderColorPalette>("k", "lavender"), ReminderColorPalette::lavender);
    EXPECT_THROW(decodeRawValue<SeverityLevel>("severity", ""), DecodingError);
}

TEST(SharedEnumerations, ListsAndLabels) {
    EXPECT_EQ(StrainMetricType::allCases(),
              (std::vector<StrainMetricType>{StrainMetricType::forwardHeadLean, StrainMetricType::bodyLean,
                                             StrainMetricType::headTilt, StrainMetricType::shoulderHunch}));
    EXPECT_EQ(StrainMetricType(StrainMetricType::headTilt).displayName(), "Head Tilt");
    EXPECT_EQ(StrainMetricType(StrainMetricType::forwardHeadLean).displayName(), "Forward Head Lean");

    // The picker list is a subset of the palette cases: lagoon, aurora and lavender are left out,
    // while custom is kept last.
    EXPECT_EQ(ReminderColorPalette::pickerCases(),
              (std::vector<ReminderColorPalette>{ReminderColorPalette::sky, ReminderColorPalette::mint,
                                                 ReminderColorPalette::sunset, ReminderColorPalette::citrus,
                                                 ReminderColorPalette::cocoa, ReminderColorPalette::rose,
                                                 ReminderColorPalette::pebble, ReminderColorPalette::custom}));
    EXPECT_EQ(ReminderColorPalette(ReminderColorPalette::pebble).id(), "ember");

    // Only best is listed for DetectionBackend. mediaPipePose still reports the "Best" quality
    // label, while standard keeps "Standard".
    EXPECT_EQ(DetectionBackend::allCases(), std::vector<DetectionBackend>{DetectionBackend::best});
    EXPECT_EQ(DetectionBackend(DetectionBackend::mediaPipePose).qualityLabel(), "Best");
    EXPECT_EQ(DetectionBackend(DetectionBackend::standard).qualityLabel(), "Standard");

    EXPECT_EQ(ReminderPresentationStyle::allCases(),
              (std::vector<ReminderPresentationStyle>{ReminderPresentationStyle::popup,
                                                      ReminderPresentationStyle::notch}));
    EXPECT_EQ(ReminderPresentationStyle(ReminderPresentationStyle::notch).displayName(), "Notch");

    // Building an unordered_set needs a hash for SeverityLevel; the duplicate red collapses,
    // leaving two entries.
    std::unordered_set<SeverityLevel> levels{SeverityLevel::red, SeverityLevel::red, SeverityLevel::green};
    EXPECT_EQ(levels.size(), 2u);
}

TEST(SeverityBands, IntegerStrain) {
    // Integer bands: up to 25 is green, including negative values, 26 to 50 is yellow, and
    // anything above 50 is red.
    const std::vector<std::pair<int, SeverityLevel>> cases{
        {-5, SeverityLevel::green}, {0, SeverityLevel::green},  {25, SeverityLevel::green}, {26, SeverityLevel::yellow},
        {50, SeverityLevel::yellow}, {51, SeverityLevel::red}, {250, SeverityLevel::red}};
    for (const auto& [strain, level] : cases) EXPECT_EQ(SeverityLevel::forStrain(strain), level) << strain;
}

TEST(SeverityBands, AverageStrain) {
    // The average bands are the same thresholds applied to doubles, so just above 25 is yellow and
    // just above 50 is red. NaN falls into red.
    const std::vector<std::pair<double, SeverityLevel>> cases{
        {25.0, SeverityLevel::green},  {25.01, SeverityLevel::yellow}, {25.5, SeverityLevel::yellow},
        {50.0, SeverityLevel::yellow}, {50.001, SeverityLevel::red},   {-1.0, SeverityLevel::green},
        {std::numeric_limits<double>::quiet_NaN(), SeverityLevel::red}};
    for (const auto& [strain, level] : cases) EXPECT_EQ(SeverityLevel::forAverageStrain(strain), level) << strain;
}

TEST(SeverityBands, StrainMinutesTiesGoToTheMoreSevereBand) {
    struct Case {
        std::int64_t low, moderate, high;
        SeverityLevel expected;
    };
    // The largest minute count picks the band, and a tie goes to the more severe side. For
    // example, 10/10/0 gives yellow, 5/3/5 gives red, and 0/0/0 is a three-way tie that gives red.
    // 11/10/5 stays green because low strictly leads.
    const std::vector<Case> cases{{10, 10, 0, SeverityLevel::yellow}, {5, 3, 5, SeverityLevel::red},
                                  {7, 3, 2, SeverityLevel::green},    {0, 0, 0, SeverityLevel::red},
                                  {10, 10, 10, SeverityLevel::red},   {10, 10, 5, SeverityLevel::yellow},
                                  {11, 10, 5, SeverityLevel::green},  {0, 1, 0, SeverityLevel::yellow}};
    for (const Case& c : cases) {
        EXPECT_EQ(SeverityLevel::forStrainMinutes(c.low, c.moderate, c.high), c.expected) << c.low << "/" << c.moderate << "/" << c.high;
    }
}
