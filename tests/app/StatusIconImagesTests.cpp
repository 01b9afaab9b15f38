/*
 * Checks the tray's figure and strain-badge images: their pixel sizes, how they trim, their pixel
 * ratio, their colours, and the font size for the badge's digits.
 */
#include "app/StatusIconImages.h"

#include <gtest/gtest.h>

using namespace alignetta;

namespace {

// Columns of the image that hold a visible pixel.
std::pair<int, int> visibleColumns(const QImage& image) {
    // left starts at the width and right at -1, so an image with no visible pixel gives back
    // (width, -1).
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) left = std::min(left, x), right = std::max(right, x);
    return {left, right};
}

// The most common opaque colour of the image.
QRgb dominantOpaqueColor(const QImage& image) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255) ++counts[image.pixel(x, y)];
    // The map is ordered by colour value and max_element keeps the first largest count, so a tie
    // goes to the lowest QRgb.
    return std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
}

}  // namespace

TEST(StatusIconImages, FigureIsFullHeightTrimmedAndNarrowed) {
    // At scale 1 the figure is 18 pixels high and trimmed to less than 18 wide, and its main
    // colour is the tint it was given.
    const QImage figure = StatusIconImages::figure(QColor(255, 159, 10), 1.0);
    EXPECT_EQ(figure.height(), 18);
    EXPECT_LT(figure.width(), 18);
    // Trimmed: the first and last columns hold the figure.
    const auto [left, right] = visibleColumns(figure);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, figure.width() - 1);
    EXPECT_EQ(dominantOpaqueColor(figure), qRgb(255, 159, 10));
}

TEST(StatusIconImages, FigureKeepsItsScaleAsPixelRatio) {
    const QImage figure = StatusIconImages::figure(Qt::white, 2.0);
    // At scale 2 the figure is drawn at 36 pixels and its ratio is set to 2, so it keeps its
    // 18-point size on screen.
    EXPECT_EQ(figure.height(), 36);
    EXPECT_DOUBLE_EQ(figure.devicePixelRatio(), 2.0);
}

TEST(StatusIconImages, TrimmingCropsToVisibleColumnsAtNineTenths) {
    QImage image(40, 10, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Columns 10 to 29 are filled, which makes 20 visible columns.
    for (int y = 0; y < 10; ++y)
        for (int x = 10; x < 30; ++x) image.setPixel(x, y, qRgba(0, 0, 0, 255));
    const QImage trimmed = StatusIconImages::trimmed(image);
    EXPECT_EQ(trimmed.width(), 18);  // 20 visible columns x 0.9
    EXPECT_EQ(trimmed.height(), 10);
}

TEST(StatusIconImages, TrimmingLeavesImagesWithoutVisiblePixels) {
    QImage empty(12, 12, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    // An image with no visible pixel comes back at its own size, and a null image stays null.
    EXPECT_EQ(StatusIconImages::trimmed(empty).size(), QSize(12, 12));
    EXPECT_TRUE(StatusIconImages::trimmed(QImage()).isNull());
}

TEST(StatusIconImages, BadgeTextSizeByDigits) {
    EXPECT_EQ(StatusIconImages::strainBadgeFontPoints(5), 9);
    EXPECT_EQ(StatusIconImages::strainBadgeFontPoints(42), 9);
    // One or two digits get 9 points; three digits, as in 100, get 8.
    EXPECT_EQ(StatusIconImages::strainBadgeFontPoints(100), 8);
}

TEST(StatusIconImages, BadgeIsARingInTheSeverityColourWithWhiteDigits) {
    const QImage badge = StatusIconImages::strainBadge(42, QColor(255, 69, 58), 1.0);
    ASSERT_EQ(badge.size(), QSize(18, 18));
    // The ring crosses the middle of the left edge (x 1 to 3) ...
    EXPECT_EQ(QColor(badge.pixel(1, 9)).rgb() & 0xFFFFFF, 0xFF453Au);
    // ... the corners stay clear ...
    EXPECT_EQ(qAlpha(badge.pixel(0, 0)), 0);
    // ... and the digits are white.
    bool white = false;
    // The white digits are looked for only inside the middle region, which lies inside the ring.
    for (int x = 4; x < 14; ++x)
        for (int y = 5; y < 13; ++y) white |= badge.pixel(x, y) == qRgba(255, 255, 255, 255);
    EXPECT_TRUE(white);
}
