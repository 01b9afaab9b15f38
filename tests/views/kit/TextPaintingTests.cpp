/*
 * Checks that one line of text is fitted to its rect. fittingScale shrinks only when the natural
 * advance is wider than the space and never goes below the minimum scale. drawFittedLine keeps its
 * ink between the rect's left and right edges while still drawing across most of the width.
 */
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>

namespace alignetta::kit {
namespace {

// Columns of the image that hold any ink.
std::pair<int, int> inkedColumns(const QImage& image) {
    // Both stay -1 when the image has no ink. Each column is scanned top to bottom and left at its
    // first inked pixel, so first and last are the outermost inked columns.
    int first = -1;
    int last = -1;
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qAlpha(image.pixel(x, y)) > 0) {
                if (first < 0) first = x;
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// The rect starts at x 10, and the 400-pixel-wide image leaves room for any ink that runs past the
// rect's right edge to show up.
QImage drawLine(const QString& text, qreal width, qreal minimumScale) {
    QImage image(400, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    drawFittedLine(painter, QRectF(10, 5, width, 30), text, font(17, QFont::Bold), Qt::white, minimumScale);
    return image;
}

TEST(TextPaintingTests, FittingScaleShrinksOnlyWhatIsTooWideAndNotBelowTheMinimum) {
    const QFont f = font(17, QFont::Bold);
    const qreal natural = QFontMetricsF(f).horizontalAdvance("Time to straighten up");
    // Worked cases with minimum scale 0.75: a width of natural plus 1 gives 1.0, 0.9 of natural
    // gives 0.9, and half of natural would need 0.5, so it is held at 0.75.
    EXPECT_EQ(fittingScale(f, "Time to straighten up", natural + 1, 0.75), 1.0);
    EXPECT_NEAR(fittingScale(f, "Time to straighten up", natural * 0.9, 0.75), 0.9, 1e-9);
    EXPECT_EQ(fittingScale(f, "Time to straighten up", natural * 0.5, 0.75), 0.75);
}

TEST(TextPaintingTests, ALineNeverRunsOutOfItsRect) {
    const QString text = QStringLiteral("Time to straighten up");
    const qreal natural = QFontMetricsF(font(17, QFont::Bold)).horizontalAdvance(text);
    for (const qreal width : {natural + 5, natural * 0.85, natural * 0.5}) {
        // The widths cover three cases: the line fits, it fits after shrinking to 0.85, and it is
        // too wide even at 0.75. Ink may pass the right edge by one pixel for antialiasing, and it
        // must span over 60% of the width.
        const auto [first, last] = inkedColumns(drawLine(text, width, 0.75));
        EXPECT_GE(first, 10) << width;
        EXPECT_LE(last, 10 + width + 1) << width;
        EXPECT_GT(last - first, width * 0.6) << "the line is drawn, shrunk or elided: " << width;
    }
}

}  // namespace
}  // namespace alignetta::kit
