/*
 * Tests the static icon builder: the fixed geometry of a rounded background square and a larger
 * logo rectangle on a 512 by 512 canvas, the parsing of colour stop texts, and render. render
 * paints a gradient through the valid stops inside the square, from its top-left corner to its
 * bottom-right, and draws the logo over it, cut by the square. A null QImage as the logo leaves
 * only the gradient. apply puts the result on QGuiApplication as the window icon, and the last
 * test reads the icon's cacheKey to tell a redraw from a kept icon.
 */
#include "app/DynamicAppIcon.h"

#include <QGuiApplication>
#include <QIcon>

#include <gtest/gtest.h>

using namespace alignetta;

namespace {
// Returns a 64 by 64 logo that is clear except for an opaque black 8 by 8 block at x and y 28 to
// 35, the middle of the image. Scaled into the logo rectangle, the block lands around the icon's
// centre, and the rest of the square still shows the fill.
QImage opaqueLogo() {
    QImage logo(64, 64, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::transparent);
    for (int y = 28; y < 36; ++y)
        for (int x = 28; x < 36; ++x) logo.setPixel(x, y, qRgba(0, 0, 0, 255));
    return logo;
}
}  // namespace

// The square spans 46.08 to 465.92 on each axis and the logo rectangle spans 4.096 to 507.904, so
// the logo reaches past the square on every side. The pixels the later tests probe are chosen by
// these bounds, for example (20, 256), which lies inside the logo but outside the square.
TEST(DynamicAppIcon, Geometry) {
    EXPECT_NEAR(DynamicAppIcon::backgroundSquare().x(), 46.08, 1e-9);
    EXPECT_NEAR(DynamicAppIcon::backgroundSquare().width(), 419.84, 1e-9);
    EXPECT_NEAR(DynamicAppIcon::cornerRadius(), 93.918208, 1e-9);
    EXPECT_NEAR(DynamicAppIcon::logoRect().x(), 4.096, 1e-9);
    EXPECT_NEAR(DynamicAppIcon::logoRect().width(), 503.808, 1e-9);
}

TEST(DynamicAppIcon, StopTexts) {
    EXPECT_EQ(DynamicAppIcon::stopColor("#FBF9F1"), QColor(0xFB, 0xF9, 0xF1));
    EXPECT_EQ(DynamicAppIcon::stopColor("  #ff9d70!"), QColor(0xFF, 0x9D, 0x70));
    // Only six hexadecimal digits after a hash are accepted. Leading spaces and a trailing '!' are
    // tolerated, but a non-hex digit or a seventh and eighth digit rejects the whole text.
    EXPECT_FALSE(DynamicAppIcon::stopColor("#FF9D7G"));   // not hexadecimal
    EXPECT_FALSE(DynamicAppIcon::stopColor("#FF9D70FF"));  // eight digits
    EXPECT_FALSE(DynamicAppIcon::stopColor(""));
}

TEST(DynamicAppIcon, FewerThanTwoStopsRenderNothing) {
    // Only the first text parses, so render returns no image at all rather than a one-colour
    // square.
    EXPECT_FALSE(DynamicAppIcon::render(QStringList{"#FF0000", "nope", "#GGGGGG"}, QImage()));
}

TEST(DynamicAppIcon, GradientSquareWithTransparentCorners) {
    const auto icon = DynamicAppIcon::render(QStringList{"#FF0000", "#00FF00", "#0000FF"}, QImage());
    ASSERT_TRUE(icon);
    ASSERT_EQ(icon->size(), QSize(512, 512));
    // Outside the square and in its rounded corner: clear.
    EXPECT_EQ(qAlpha(icon->pixel(10, 10)), 0);
    // (50,50) is inside the square's bounds, but it is about 127 pixels from the corner arc's
    // centre near (140,140). That is farther than the 93.9 radius, so the pixel is cut away.
    EXPECT_EQ(qAlpha(icon->pixel(50, 50)), 0);
    // Top-left of the square is red, bottom-right blue, the middle green.
    const QColor topLeft = icon->pixelColor(100, 100);
    const QColor bottomRight = icon->pixelColor(411, 411);
    const QColor middle = icon->pixelColor(256, 256);
    EXPECT_GT(topLeft.red(), 150);
    EXPECT_LT(topLeft.blue(), 30);
    EXPECT_GT(bottomRight.blue(), 150);
    EXPECT_LT(bottomRight.red(), 30);
    EXPECT_GT(middle.green(), 200);
    EXPECT_EQ(middle.alpha(), 255);
}

TEST(DynamicAppIcon, TwoValidStopsSpanTheWholeSquare) {
    // The invalid middle stop is dropped rather than left as a gap, so black and white span the
    // whole square and the centre comes out near half grey.
    const auto icon = DynamicAppIcon::render(QStringList{"#000000", "#FFFFFG", "#FFFFFF"}, QImage());
    ASSERT_TRUE(icon);
    EXPECT_LT(icon->pixelColor(100, 100).red(), 60);
    EXPECT_GT(icon->pixelColor(411, 411).red(), 195);
    EXPECT_NEAR(icon->pixelColor(256, 256).red(), 128, 8);
}

TEST(DynamicAppIcon, LogoIsDrawnLargerAndCutByTheSquare) {
    // A logo filling its whole rectangle still leaves the corners clear.
    QImage full(64, 64, QImage::Format_ARGB32_Premultiplied);
    full.fill(qRgba(0, 0, 0, 255));
    const auto icon = DynamicAppIcon::render(QStringList{"#FBF9F1", "#FBF9F1", "#FBF9F1"}, full);
    ASSERT_TRUE(icon);
    EXPECT_EQ(qAlpha(icon->pixel(20, 256)), 0);   // inside L, outside B
    EXPECT_EQ(qAlpha(icon->pixel(50, 50)), 0);    // the rounded corner
    EXPECT_LT(icon->pixelColor(256, 256).lightness(), 60);
}

TEST(DynamicAppIcon, SmallLogoSitsInTheMiddleOnThePaletteFill) {
    const auto icon = DynamicAppIcon::render(QStringList{"#FBF9F1", "#FBF9F1", "#FBF9F1"}, opaqueLogo());
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixelColor(80, 256), QColor(0xFB, 0xF9, 0xF1));  // plain fill away from the logo
    EXPECT_LT(icon->pixelColor(256, 256).lightness(), 80);             // the logo's centre
}

TEST(DynamicAppIcon, ApplySetsTheWindowIcon) {
    UserSettings settings = UserSettings::makeDefault(UserSettings::singletonID());
    DynamicAppIcon::apply(settings);
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
}

TEST(DynamicAppIcon, ApplyRedrawsOnlyForNewStops) {
    UserSettings settings = UserSettings::makeDefault(UserSettings::singletonID());
    settings.reminderColorPalette = ReminderColorPalette::sky;
    DynamicAppIcon::apply(settings);
    // A second apply with the same palette keeps the same icon, so its cacheKey does not change;
    // switching the palette replaces the icon.
    const qint64 first = QGuiApplication::windowIcon().cacheKey();
    DynamicAppIcon::apply(settings);
    EXPECT_EQ(QGuiApplication::windowIcon().cacheKey(), first);
    settings.reminderColorPalette = ReminderColorPalette::mint;
    DynamicAppIcon::apply(settings);
    EXPECT_NE(QGuiApplication::windowIcon().cacheKey(), first);
}
