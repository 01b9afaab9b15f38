#include "views/kit/LiveCardBackground.h"
#include "views/kit/LivePalette.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace alignetta::kit {
namespace {

TEST(LivePalette, ColoursAreTheFixedValues) {
    EXPECT_EQ(livePageBackground().name(), "#1e2228");
    EXPECT_EQ(liveCardFill().name(), "#292b30");
    EXPECT_NEAR(liveAccentGreen().redF(), 0.45, 1e-4);
    EXPECT_NEAR(liveAccentGreen().greenF(), 0.93, 1e-4);
    EXPECT_NEAR(liveAccentGreen().blueF(), 0.32, 1e-4);
    EXPECT_EQ(liveAccentGreen().alpha(), 255);
    EXPECT_EQ(&livePageBackground(), &livePageBackground()) << "made once and shared";
    EXPECT_GT(liveCardFill().lightness(), livePageBackground().lightness());
}

TEST(LiveCardSurface, CardOf200x100WithItsShadowBelow) {
    // A page-coloured canvas with room around the card at (50, 50).
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(livePageBackground());
    const QRectF card(50, 50, 200, 100);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        paintLiveCardBackground(painter, card);
    }
    // The fill covers the card's middle, the corners are cut at radius 15.5.
    EXPECT_EQ(image.pixelColor(150, 100), liveCardFill());
    EXPECT_NE(image.pixelColor(51, 51), liveCardFill());
    EXPECT_EQ(image.pixelColor(66, 100), liveCardFill());
    // The rim is lighter than the fill at the top edge.
    EXPECT_GT(image.pixelColor(150, 50).lightness(), liveCardFill().lightness());
    // The shadow darkens the page below the card, more than above it.
    const int below = image.pixelColor(150, 155).lightness();
    const int above = image.pixelColor(150, 45).lightness();
    EXPECT_LT(below, livePageBackground().lightness());
    EXPECT_LT(below, above);
    // Far from the card the page is untouched.
    EXPECT_EQ(image.pixelColor(5, 5), livePageBackground());
    EXPECT_EQ(image.pixelColor(150, 195), livePageBackground());
}

TEST(LiveCardSurface, ShadowMarginsReachFurtherDownThanUp) {
    const QMarginsF margins = liveCardShadowMargins();
    EXPECT_DOUBLE_EQ(margins.bottom() - margins.top(), 16);
    EXPECT_DOUBLE_EQ(margins.left(), margins.right());
}

TEST(LiveCardSurface, HostPaintsTheShadowsOfItsCards) {
    QWidget host;
    host.resize(300, 200);
    auto* card = new LiveCardWidget(&host);
    card->setGeometry(50, 50, 200, 100);
    QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(livePageBackground());
    {
        QPainter painter(&image);
        paintLiveCardShadows(painter, &host);
    }
    EXPECT_LT(image.pixelColor(150, 155).lightness(), livePageBackground().lightness());
    card->hide();
    image.fill(livePageBackground());
    {
        QPainter painter(&image);
        paintLiveCardShadows(painter, &host);
    }
    EXPECT_EQ(image.pixelColor(150, 155), livePageBackground());
}

}  // namespace
}  // namespace alignetta::kit
