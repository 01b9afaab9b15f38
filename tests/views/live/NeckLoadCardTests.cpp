/*
 * Tests the neck-load card. The pure helpers turn an optional pounds value into displayed text, a
 * band with a badge and a colour, and a font size that shrinks to fit. The widget test checks that
 * the info button's popup opens above the button and stays open while new values arrive. The band
 * is taken from the unrounded value, while the text is rounded half away from zero.
 */
#include "views/kit/LivePalette.h"
#include "views/kit/Theme.h"
#include "views/live/NeckLoadCard.h"
#include "views/menu/MenuControls.h"

#include <gtest/gtest.h>

#include <QApplication>


#include <cmath>
#include <limits>

namespace alignetta {
namespace {

TEST(NeckLoad, RoundsHalvesAwayFromZeroAndBandsTheUnroundedValue) {
    struct Case {
        std::optional<double> lbs;
        const char* text;
        const char* badge;
    };
    // Traced: 19.6 shows "20" yet stays LOW LOAD because the band reads 19.6, which is below 20;
    // 34.9 shows "35" but is MODERATE LOAD; -0.5 rounds away from zero to "-1". NaN is treated
    // like no value.
    const Case cases[] = {
        {std::nullopt, "--", "NO DATA"}, {19.5, "20", "LOW LOAD"},       {19.6, "20", "LOW LOAD"},
        {20.0, "20", "MODERATE LOAD"},   {34.9, "35", "MODERATE LOAD"},  {35.0, "35", "HIGH LOAD"},
        {12.4, "12", "LOW LOAD"},        {-0.5, "-1", "LOW LOAD"},        {80.5, "81", "HIGH LOAD"},
        {std::numeric_limits<double>::quiet_NaN(), "--", "NO DATA"},
    };
    for (const Case& c : cases) {
        const std::string what = c.lbs ? std::to_string(*c.lbs) : "none";
        EXPECT_EQ(neckLoadValueText(c.lbs), c.text) << what;
        EXPECT_EQ(neckLoadBand(c.lbs).badge, c.badge) << what;
    }
    EXPECT_EQ(neckLoadBand(std::nullopt).color, kit::colors::secondaryLabel);
    EXPECT_EQ(neckLoadBand(19.6).color, kit::liveAccentGreen());
    EXPECT_EQ(neckLoadBand(34.9).color, kit::colors::systemYellow);
    EXPECT_EQ(neckLoadBand(35).color, kit::colors::systemRed);
}

TEST(NeckLoad, ValueShrinksToFitButNotBelow26) {
    // "20" fits in 200 pixels at the full size of 40. "12345" in 90 pixels must shrink below 40
    // but no lower than 26, and the ten-digit string in 20 pixels lands exactly on that floor.
    EXPECT_EQ(neckLoadValuePixelSize("20", 200), 40);
    const qreal narrow = neckLoadValuePixelSize("12345", 90);
    EXPECT_LT(narrow, 40);
    EXPECT_GE(narrow, 26);
    EXPECT_EQ(neckLoadValuePixelSize("1234567890", 20), 26);
}

TEST(NeckLoadCardView, InfoPopupOpensAboveAndSurvivesNewValues) {
    // The card sits in a shown top-level window with events processed, so mapToGlobal and the
    // popup's placement use real screen positions.
    QWidget window;
    window.resize(400, 400);
    auto* card = new NeckLoadCardView(&window);
    card->setGeometry(100, 200, 228, 138);
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(card->showingInfo());

    bool announced = false;
    // The lambda keeps only the last announced state, so after the second click it must read
    // false.
    QObject::connect(card->infoButton(), &menu::NeckLoadInfoButton::showingInfoChanged,
                     [&](bool showing) { announced = showing; });
    card->infoButton()->click();
    EXPECT_TRUE(card->showingInfo());
    EXPECT_TRUE(announced);
    QWidget* popup = card->infoButton()->infoPopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_TRUE(popup->windowFlags().testFlag(Qt::Popup));
    // The popup's bottom edge must not pass the button's top edge in global coordinates.
    EXPECT_LE(popup->geometry().bottom(), card->infoButton()->mapToGlobal(QPoint(0, 0)).y())
        << "the popup sits above its button";

    card->setLbs(25);
    EXPECT_TRUE(card->showingInfo()) << "new values leave the popup open";

    card->infoButton()->click();
    EXPECT_FALSE(card->showingInfo());
    EXPECT_FALSE(announced);
}

}  // namespace
}  // namespace alignetta
