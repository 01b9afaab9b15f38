/*
 * Checks how reminder colours are made: each palette's three gradient stops, palette names, the
 * hex readers HexColor::parse and colorFromHex, the strain badge's severity bands and the linear
 * gradient built from a palette. Custom stops come from two typed hex texts. Most cases therefore
 * trace a primary and a secondary through lightening, mixing and darkening, or through the
 * fallback for unreadable text. parse wants exactly six hex digits, while colorFromHex reads any
 * hex number that fits 64 bits and keeps its low 24 bits.
 */
#include "views/reminders/ReminderColors.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace alignetta {
namespace {

using Hexes = std::array<QString, 3>;

Hexes customStops(const QString& primary, const QString& secondary) {
    return ReminderPaletteColors::gradientHexes(ReminderColorPalette::custom, primary, secondary);
}

// Stop 0 is the primary moved toward white, stop 1 the channel-wise mean of both texts, and stop 2
// the secondary darkened. For #FF9D70 and #DB6F8E the middle green is (157 + 111) / 2 = 134 =
// 0x86. Black lightens to #2E2E2E and white darkens to #EBEBEB, while white stays white and black
// stays black.
TEST(ReminderColorsTests, CustomStopsLightenMixAndDarken) {
    struct Case {
        const char* primary;
        const char* secondary;
        Hexes expected;
    };
    const Case cases[] = {
        {"#FF9D70", "#DB6F8E", {"#FFAF8A", "#ED867F", "#C96683"}},
        // The middle channel is 127.5 and rounds up.
        {"#000000", "#FFFFFF", {"#2E2E2E", "#808080", "#EBEBEB"}},
        {"#FFFFFF", "#000000", {"#FFFFFF", "#808080", "#000000"}},
        // Blanks and "#" around the text go; case does not matter.
        {" #ff9d70 ", "db6f8e", {"#FFAF8A", "#ED867F", "#C96683"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(customStops(QString::fromLatin1(c.primary), QString::fromLatin1(c.secondary)), c.expected)
            << c.primary << " " << c.secondary;
    }
}

// Each bad text fills both slots, so all three stops must equal the default pair's stops. Three-
// and eight-digit forms, a non-hex digit, an inner blank and six letters outside hex are all
// refused.
TEST(ReminderColorsTests, UnreadableCustomTextsFallBackToTheDefaultColours) {
    const Hexes defaults = customStops("#FF9D70", "#DB6F8E");
    for (const char* bad : {"FFF", "#FF9D70FF", "", "FF9D7G", "FF 9D7", "#", "zzzzzz"}) {
        EXPECT_EQ(customStops(QString::fromLatin1(bad), QString::fromLatin1(bad)), defaults) << bad;
    }
    // Only the broken one falls back.
    EXPECT_EQ(customStops("#000000", "nope")[0], "#2E2E2E");
    EXPECT_EQ(customStops("#000000", "nope")[2], "#C96683");
}

TEST(ReminderColorsTests, FixedPalettesIgnoreTheCustomTexts) {
    const Hexes sky{"#84D8FF", "#A2C8FF", "#D6D1FF"};
    EXPECT_EQ(ReminderPaletteColors::gradientHexes(ReminderColorPalette::sky, "", ""), sky);
    EXPECT_EQ(ReminderPaletteColors::gradientHexes(ReminderColorPalette::sky, "#000000", "garbage\u00e9"), sky);
    const Hexes pebble{"#FBF9F1", "#FBF9F1", "#FBF9F1"};
    EXPECT_EQ(ReminderPaletteColors::gradientHexes(ReminderColorPalette::pebble, "#123456", "#654321"), pebble);
    EXPECT_EQ(ReminderPaletteColors::gradientHexes(ReminderColorPalette::sunset, "", "")[2], "#F66BC8");
    EXPECT_EQ(ReminderPaletteColors::gradientHexes(ReminderColorPalette::lavender, "", "")[0], "#E1D2FF");
}

// The loop assumes the enum values run contiguously from 0 with custom last. Each stop must be "#"
// followed by six upper-case hex digits.
TEST(ReminderColorsTests, EveryFixedPaletteHasThreeWellFormedStops) {
    const QRegularExpression form(QStringLiteral("^#[0-9A-F]{6}$"));
    for (int i = 0; i <= static_cast<int>(ReminderColorPalette::Value::custom); ++i) {
        const ReminderColorPalette palette(static_cast<ReminderColorPalette::Value>(i));
        for (const QString& stop : ReminderPaletteColors::gradientHexes(palette, "#FF9D70", "#DB6F8E")) {
            EXPECT_TRUE(form.match(stop).hasMatch()) << palette.rawValue().toStdString() << " " << stop.toStdString();
        }
    }
}

TEST(ReminderColorsTests, DisplayNamesDifferFromStoredValues) {
    EXPECT_EQ(ReminderColorPalette(ReminderColorPalette::sunset).displayName(), "Oahu");
    EXPECT_EQ(ReminderColorPalette(ReminderColorPalette::pebble).displayName(), "Pebble");
    EXPECT_EQ(ReminderColorPalette(ReminderColorPalette::pebble).rawValue(), "ember");
    EXPECT_EQ(ReminderColorPalette(ReminderColorPalette::custom).displayName(), "Custom");
}

// Blanks and "#" are trimmed and lower case is accepted. Channels come back as fractions of 255.
TEST(ReminderColorsTests, HexColorParseNeedsExactlySixHexDigits) {
    const auto parsed = HexColor::parse(" #ff9d70 ");
    ASSERT_TRUE(parsed);
    EXPECT_DOUBLE_EQ(parsed->red, 1.0);
    EXPECT_DOUBLE_EQ(parsed->green, 157.0 / 255);
    EXPECT_DOUBLE_EQ(parsed->blue, 112.0 / 255);
    for (const char* bad : {"FFF", "#FF9D70FF", "", "FF9D7G", "FF 9D7", "--"}) EXPECT_FALSE(HexColor::parse(bad)) << bad;
    // Non-ASCII digits are alphanumeric, so they stay and fail the hex read.
    EXPECT_FALSE(HexColor::parse(QString::fromUtf8("FF9D7\u0661")));
}

// The whole text is read as one hex number whose low 24 bits become red, green and blue:
// "#FF9D70FF" keeps 9D70FF, and "FFF" is 0x000FFF, or (0, 15, 255). Unreadable text, or text
// overflowing 64 bits, gives black, and alpha is 255 in every case.
TEST(ReminderColorsTests, ColorFromHexKeepsTheLowTwentyFourBits) {
    struct Case {
        QString text;
        QColor expected;
    };
    const Case cases[] = {
        {"#FF9D70FF", QColor(0x9D, 0x70, 0xFF)},
        {"FFF", QColor(0, 15, 255)},
        {"#FF9D70", QColor(0xFF, 0x9D, 0x70)},
        {"  #84d8ff\n", QColor(0x84, 0xD8, 0xFF)},
        {"", Qt::black},
        {"#", Qt::black},
        {"zz", Qt::black},
        {"1FFFFFFFFFFFFFFFF", Qt::black},           // 17 significant digits: beyond 64 bits
        {"0000FFFFFFFFFFFFFFFF", QColor(255, 255, 255)},  // leading zeros do not count
        {"FF9D 70", Qt::black},
    };
    for (const auto& c : cases) {
        const QColor color = colorFromHex(c.text);
        EXPECT_EQ(color.rgba(), c.expected.rgba()) << c.text.toStdString();
        EXPECT_EQ(color.alpha(), 255);
    }
}

// The bands change between 25 and 26 and between 50 and 51, and both sides of each edge are
// tested.
TEST(ReminderColorsTests, StrainBadgeGradientFollowsTheSeverityBands) {
    struct Case {
        int strain;
        QColor first;
        QColor second;
    };
    const Case cases[] = {
        {0, QColor("#7EE6B4"), QColor("#46D98A")},  {25, QColor("#7EE6B4"), QColor("#46D98A")},
        {26, QColor("#FF856C"), QColor("#FF5A4E")}, {50, QColor("#FF856C"), QColor("#FF5A4E")},
        {51, QColor("#FF4D45"), QColor("#D61F2C")}, {100, QColor("#FF4D45"), QColor("#D61F2C")},
    };
    for (const auto& c : cases) {
        const auto gradient = strainBadgeGradient(c.strain);
        ASSERT_EQ(gradient.colors.size(), 2);
        EXPECT_EQ(gradient.colors[0], c.first) << c.strain;
        EXPECT_EQ(gradient.colors[1], c.second) << c.strain;
        EXPECT_EQ(gradient.start, QPointF(0, 0));
        EXPECT_EQ(gradient.end, QPointF(1, 1));
    }
}

TEST(ReminderColorsTests, LinearGradientSpansThePaletteColours) {
    const auto gradient = ReminderPaletteColors::linearGradient(ReminderColorPalette::custom, "#FF9D70", "#DB6F8E");
    EXPECT_EQ(gradient.colors, (QList<QColor>{QColor("#FFAF8A"), QColor("#ED867F"), QColor("#C96683")}));
    EXPECT_EQ(gradient.start, QPointF(0, 0));
    EXPECT_EQ(gradient.end, QPointF(1, 1));
}

}  // namespace
}  // namespace alignetta
