/*
 * Renders the kit's vector symbols and logo into small transparent images and checks them by
 * counting pixels. Each symbol must stay inside its box, paint fully covered pixels in exactly the
 * given colour, take its opacity from that colour's alpha, and stay square and centred in a wide
 * box. Known names must resolve to symbols that paint, and an unknown name must resolve to
 * nothing.
 */
#include "views/kit/Symbols.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace alignetta::kit {
namespace {

// Square premultiplied image cleared to transparent, so every nonzero alpha comes from the painted
// symbol.
QImage canvas(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Counts the pixels in area that pass test. A default-constructed QRect is null and means the
// whole image. The loops include bottom() and right() because QRect puts those on the last row and
// column.
int countPixels(const QImage& image, const std::function<bool(QRgb)>& test, QRect area = {}) {
    if (area.isNull()) area = image.rect();
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) count += test(image.pixel(x, y)) ? 1 : 0;
    }
    return count;
}

TEST(SymbolsTests, EverySymbolPaintsInItsColourInsideTheBox) {
    for (Symbol symbol : {Symbol::checkmark, Symbol::xmark, Symbol::pause}) {
        QImage image = canvas(60);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            paintSymbol(painter, symbol, QRectF(20, 20, 20, 20), QColor(0x30, 0xD0, 0x60));
        }
        const int strong = countPixels(image, [](QRgb p) { return qAlpha(p) == 255; });
        // More than 20 fully opaque pixels shows the symbol really drew. The cast prints the
        // symbol's number when a check fails.
        EXPECT_GT(strong, 20) << static_cast<int>(symbol);
        // In a premultiplied pixel with alpha 255 the channels equal the colour itself, so any red
        // or green off the 0x30/0xD0 values would mean a different colour.
        EXPECT_EQ(countPixels(image, [](QRgb p) { return qAlpha(p) == 255 && (qRed(p) != 0x30 || qGreen(p) != 0xD0); }), 0)
            << "a fully covered pixel has exactly the symbol colour";
        // The four bands cover everything more than one pixel outside the box, which spans 20 to
        // 39. Rows and columns 19 and 40 are left out as slack for antialiasing.
        const QRect outside[] = {QRect(0, 0, 60, 19), QRect(0, 41, 60, 19), QRect(0, 0, 19, 60), QRect(41, 0, 19, 60)};
        for (const QRect& area : outside) {
            EXPECT_EQ(countPixels(image, [](QRgb p) { return qAlpha(p) != 0; }, area), 0) << static_cast<int>(symbol);
        }
    }
}

TEST(SymbolsTests, ColourAlphaBecomesSymbolOpacity) {
    QImage image = canvas(40);
    {
        QPainter painter(&image);
        // A colour with alpha 0.5 should give fully covered pixels an alpha of about 128, with no
        // separate opacity setting.
        paintSymbol(painter, Symbol::pause, QRectF(0, 0, 40, 40), QColor::fromRgbF(1, 1, 1, 0.5F));
    }
    // The middle of the left bar is fully covered by the shape.
    EXPECT_NEAR(qAlpha(image.pixel(13, 20)), 128, 2);
}

TEST(SymbolsTests, NonSquareBoxKeepsTheSymbolSquareAndCentred) {
    QImage image(80, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        paintSymbol(painter, Symbol::pause, QRectF(0, 0, 80, 20), Qt::white);
    }
    // In an 80x20 box the symbol is held to a centred 20x20 square at x 30 to 50. Columns 0 to 28
    // and 51 to 79 must therefore stay empty.
    EXPECT_EQ(countPixels(image, [](QRgb p) { return qAlpha(p) != 0; }, QRect(0, 0, 29, 20)), 0);
    EXPECT_EQ(countPixels(image, [](QRgb p) { return qAlpha(p) != 0; }, QRect(51, 0, 29, 20)), 0);
}

TEST(SymbolsTests, LogoIsASquareTileWithTransparentCorners) {
    // logoImage(64) must be exactly 64x64, transparent at two opposite corners, opaque at (10, 40)
    // and pure white at (32, 17).
    const QImage logo = logoImage(64);
    ASSERT_EQ(logo.size(), QSize(64, 64));
    EXPECT_EQ(qAlpha(logo.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(logo.pixel(63, 63)), 0);
    EXPECT_EQ(qAlpha(logo.pixel(10, 40)), 255);
    EXPECT_EQ(logo.pixel(32, 17), qRgb(255, 255, 255)) << "the head is white";
}

TEST(SymbolsTests, NamedSymbolsResolveAndPaint) {
    for (const char* name : {"checkmark", "xmark", "pause.fill", "play.fill", "stop.fill", "chart.bar.xaxis",
                             "clock.arrow.circlepath", "gear", "power", "camera.viewfinder", "camera.fill",
                             "arrow.clockwise", "info.circle"}) {
        // ASSERT_TRUE ends the whole test on the first name that fails to resolve. Each resolved
        // symbol must then paint more than 40 fully opaque pixels in a 40x40 box.
        const auto symbol = symbolNamed(QString::fromLatin1(name));
        ASSERT_TRUE(symbol) << name;
        QImage image = canvas(40);
        {
            QPainter painter(&image);
            paintSymbol(painter, *symbol, QRectF(0, 0, 40, 40), Qt::white);
        }
        EXPECT_GT(countPixels(image, [](QRgb p) { return qAlpha(p) == 255; }), 40) << name;
    }
    // A name that is not in the table yields an empty result.
    EXPECT_FALSE(symbolNamed(QStringLiteral("figure.unknown")));
}

}  // namespace
}  // namespace alignetta::kit
