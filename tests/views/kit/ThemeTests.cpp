/*
 * Pins the kit's typography and colour helpers. Each TextStyle maps to a fixed pixel size and
 * weight in the kit family, and fractional sizes round to whole pixels with a floor of 1. The
 * family must be the installed one with equal-width digits, and the opacity helpers change only
 * alpha.
 */
#include "views/kit/Theme.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QFontInfo>

namespace alignetta::kit {
namespace {

TEST(ThemeTests, TextStylesUsePixelSizesAndWeights) {
    struct Case {
        TextStyle style;
        int pixelSize;
        QFont::Weight weight;
    };
    // Expected pixel size and weight for each style; every style must also use fontFamily().
    const Case cases[] = {
        {TextStyle::body, 13, QFont::Normal},      {TextStyle::subheadline, 11, QFont::Normal},
        {TextStyle::caption, 10, QFont::Normal},   {TextStyle::caption2, 10, QFont::Normal},
        {TextStyle::headline, 13, QFont::DemiBold},
        {TextStyle::title3, 15, QFont::Normal},    {TextStyle::title2, 17, QFont::Normal},
    };
    for (const auto& c : cases) {
        const QFont f = font(c.style);
        EXPECT_EQ(f.pixelSize(), c.pixelSize) << static_cast<int>(c.style);
        EXPECT_EQ(f.weight(), c.weight) << static_cast<int>(c.style);
        EXPECT_EQ(f.family(), fontFamily());
    }
}

TEST(ThemeTests, FractionalSizesRoundToWholePixels) {
    // 16.5 rounds up to 17 and 10.4 down to 10, while 0.2 gives 1 rather than 0, so a tiny size
    // still yields a usable font.
    EXPECT_EQ(font(16.5, QFont::Bold).pixelSize(), 17);
    EXPECT_EQ(font(10.4, QFont::Medium).pixelSize(), 10);
    EXPECT_EQ(font(0.2, QFont::Medium).pixelSize(), 1);
}

TEST(ThemeTests, KitFamilyIsInstalledAndHasFixedWidthDigits) {
    QFont probe = font(30, QFont::Bold);
    // QFontInfo reports the family Qt actually matched, so a difference here means a fallback font
    // was substituted.
    EXPECT_EQ(QFontInfo(probe).family(), fontFamily()) << "the chosen family must be one that is installed";
    EXPECT_EQ(fontFamily(), QStringLiteral("Open Sans")) << "scripts/setup.sh installs fonts-open-sans";
    const QFontMetricsF metrics(probe);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    // Digits 1 to 9 must each advance exactly as far as 0, so numbers that change in place keep
    // their width.
    for (char digit = '1'; digit <= '9'; ++digit) {
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), zero) << digit;
    }
}

TEST(ThemeTests, OpacityHelpersScaleAlpha) {
    // Opacity 0.5 of 255 is 127.5, which becomes 128. withOpacity scales the existing alpha and
    // leaves the colour channels as they were.
    EXPECT_EQ(white(0.5).alpha(), 128);
    EXPECT_EQ(black(1).rgba(), qRgba(0, 0, 0, 255));
    EXPECT_NEAR(withOpacity(colors::label, 0.5).alphaF(), colors::label.alphaF() * 0.5, 0.01);
    EXPECT_EQ(withOpacity(colors::systemRed, 0.5).red(), colors::systemRed.red());
}

}  // namespace
}  // namespace alignetta::kit
