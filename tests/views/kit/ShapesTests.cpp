/*
 * Pixel-level checks of the kit's path and painting helpers: radius clamping, filled and stroked
 * rounded rects, the bottom-rounded variant, diagonal gradient brushes and blurred offset shadows.
 * Each painting test draws on a transparent Canvas with antialiasing and reads back alpha at
 * chosen pixels. An alpha of 0 proves the shape left that pixel uncovered, and 255 proves it
 * covered it fully.
 */
#include "views/kit/Shapes.h"
#include "views/kit/LinearGradient.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace alignetta::kit {
namespace {

// A transparent canvas and a painter with antialiasing, as the views use.
struct Canvas {
    // The image starts fully transparent, so any nonzero alpha read back can only come from what a
    // test painted.
    explicit Canvas(int width, int height) : image(width, height, QImage::Format_ARGB32_Premultiplied) {
        image.fill(Qt::transparent);
    }
    template <typename Paint>
    Canvas& paint(Paint&& fn) {
        // The painter lives only inside paint(), so it ends and flushes into the image before the
        // caller reads pixels. Returning the canvas lets calls chain.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        fn(painter);
        return *this;
    }
    int alpha(int x, int y) const { return qAlpha(image.pixel(x, y)); }
    QImage image;
};

TEST(ShapesTests, RadiusIsClampedToHalfTheShorterSide) {
    const QRectF rect(0, 0, 100, 20);
    // A radius of 50 exceeds half the 20-pixel height, so it clamps to 10, which on a 100x20 rect
    // is the capsule path. A negative radius clamps to 0, giving square corners.
    EXPECT_EQ(roundedRectPath(rect, 50), capsulePath(rect));
    EXPECT_EQ(roundedRectPath(rect, -3), roundedRectPath(rect, 0));
}

TEST(ShapesTests, RoundedRectLeavesCornersOpenAndFillsTheMiddle) {
    Canvas canvas(100, 60);
    canvas.paint([](QPainter& p) { fillRoundedRect(p, QRectF(0, 0, 100, 60), 26, Qt::white); });
    // With radius 26 the corner arc is centred at (26, 26), and pixel (1, 1) lies about 35 from
    // it, outside the arc, so it stays empty. Pixels near the middle of each edge are fully
    // covered.
    EXPECT_EQ(canvas.alpha(1, 1), 0);
    EXPECT_EQ(canvas.alpha(98, 58), 0);
    EXPECT_EQ(canvas.alpha(50, 1), 255);
    EXPECT_EQ(canvas.alpha(1, 30), 255);
}

TEST(ShapesTests, BottomRoundedRectHasSquareTopCorners) {
    Canvas canvas(100, 60);
    canvas.paint([](QPainter& p) { fillPath(p, bottomRoundedRectPath(QRectF(0, 0, 100, 60), 26), Qt::black); });
    // Only the bottom corners are rounded, so the two top corner pixels are fully covered while
    // the bottom ones stay open, as with fillRoundedRect.
    EXPECT_EQ(canvas.alpha(0, 0), 255);
    EXPECT_EQ(canvas.alpha(99, 0), 255);
    EXPECT_EQ(canvas.alpha(1, 58), 0);
    EXPECT_EQ(canvas.alpha(98, 58), 0);
}

TEST(ShapesTests, StrokeIsCentredOnTheOutline) {
    Canvas canvas(100, 60);
    canvas.paint([](QPainter& p) { strokeRoundedRect(p, QRectF(10, 10, 80, 40), 8, Qt::white, 4); });
    // A width-4 pen on the top edge at y 10 covers y 8 to 12. Rows 8 and 11 fall inside that band,
    // row 6 falls outside it, and row 30 in the middle gets no paint.
    EXPECT_EQ(canvas.alpha(50, 8), 255) << "outside half";
    EXPECT_EQ(canvas.alpha(50, 11), 255) << "inside half";
    EXPECT_EQ(canvas.alpha(50, 6), 0);
    EXPECT_EQ(canvas.alpha(50, 30), 0) << "a stroke does not fill";
}

TEST(ShapesTests, GradientBrushRunsFromStartToEndCorner) {
    const auto gradient = LinearGradient::topLeadingToBottomTrailing({QColor(255, 0, 0), QColor(0, 0, 255)});
    Canvas canvas(100, 100);
    canvas.paint([&](QPainter& p) { p.fillRect(QRectF(0, 0, 100, 100), gradient.brush(QRectF(0, 0, 100, 100))); });
    const QRgb topLeft = canvas.image.pixel(0, 0);
    const QRgb bottomRight = canvas.image.pixel(99, 99);
    // The gradient runs red at the top-left to blue at the bottom-right, so the centre holds about
    // half of each. The two anti-diagonal corners sit at the same position along the gradient, so
    // their red matches within 2.
    EXPECT_GT(qRed(topLeft), 245);
    EXPECT_GT(qBlue(bottomRight), 245);
    const QRgb middle = canvas.image.pixel(50, 50);
    EXPECT_NEAR(qRed(middle), 127, 4);
    EXPECT_NEAR(qBlue(middle), 127, 4);
    EXPECT_NEAR(qRed(canvas.image.pixel(99, 0)), qRed(canvas.image.pixel(0, 99)), 2) << "the other diagonal is one colour";
}

TEST(ShapesTests, GradientOfOneOrNoColour) {
    // One colour gives a solid brush of that colour, and no colours give NoBrush, so nothing would
    // be painted.
    EXPECT_EQ(LinearGradient{{Qt::red}}.brush(QRectF(0, 0, 10, 10)).color(), QColor(Qt::red));
    EXPECT_EQ(LinearGradient{}.brush(QRectF(0, 0, 10, 10)).style(), Qt::NoBrush);
}

TEST(ShapesTests, ShadowFallsAroundAndBelowItsShapeAndFadesOut) {
    Canvas canvas(200, 200);
    const QPainterPath card = roundedRectPath(QRectF(50, 50, 100, 60), 20);
    canvas.paint([&](QPainter& p) { paintShadow(p, card, QColor(0, 0, 0, 128), 20, QPointF(0, 14)); });
    // Shifted down by 14, the shape spans y 64 to 124. That puts row 118 inside the shadow, while
    // row 42, above the top edge, gets only what the blur spreads. Points 45 pixels from any edge
    // get nothing.
    EXPECT_NEAR(canvas.alpha(100, 90), 128, 3) << "full strength under the middle of the shape";
    EXPECT_GT(canvas.alpha(100, 118), 20) << "spills below the shape, pushed down by the offset";
    EXPECT_GT(canvas.alpha(100, 118), canvas.alpha(100, 42)) << "more below than above";
    EXPECT_EQ(canvas.alpha(100, 5), 0) << "gone far away";
    EXPECT_EQ(canvas.alpha(5, 80), 0);
}

TEST(ShapesTests, ShadowReachCoversBlurAndOffset) {
    // Blur 20 with offset 14 reaches 44 pixels, more than their sum of 34; zero blur and zero
    // offset reach nothing.
    EXPECT_EQ(shadowReach(20, 14), 44);
    EXPECT_EQ(shadowReach(0, 0), 0);
}

}  // namespace
}  // namespace alignetta::kit
