/*
 * Checks how a notch reminder finds a notched built-in screen and sizes the overlay and pill
 * around its cutout. Screens are built with auxiliary top areas on each side of the top edge; the
 * cutout is the frame width left between them. notchScreen needs a built-in display number, both
 * areas with non-zero width and a gap wider than 20. The popup fallback, card placement and pill
 * animation values are checked with worked numbers.
 */
#include "views/reminders/NotchReminderScreenLayout.h"

#include "support/FakeScreens.h"

#include <gtest/gtest.h>

namespace alignetta {
namespace {

using test::FakeScreens;

// A negative area width means the screen has no area on that side; each area is given a height of
// 32 from the frame's top edge.
ScreenInfo screen(const char* id, std::uint32_t display, QRectF frame, double leftArea = -1, double rightArea = -1) {
    ScreenInfo info;
    info.identifier = QString::fromLatin1(id);
    info.displayID = display;
    info.frame = frame;
    if (leftArea >= 0) info.auxiliaryTopLeftArea = QRectF(frame.left(), frame.top(), leftArea, 32);
    if (rightArea >= 0) info.auxiliaryTopRightArea = QRectF(frame.right() - rightArea, frame.top(), rightArea, 32);
    return info;
}

// 1512 − 657 − 657 leaves a 198-wide cutout, the figure every notch size below is derived from.
const ScreenInfo notched = screen("builtin", 1, QRectF(0, 0, 1512, 982), 657, 657);

TEST(NotchReminderScreenLayoutTests, NotchedBuiltInDisplay) {
    FakeScreens screens;
    screens.main = notched;
    screens.all = {notched};
    screens.builtIn = {1};
    const auto found = NotchReminderScreenLayout::notchScreen(screens);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->identifier, "builtin");
    EXPECT_DOUBLE_EQ(NotchReminderScreenLayout::cutoutWidth(notched), 198);
    // The height is 0.22 × the cutout, 43.56 for 198, clamped to at most 34.
    EXPECT_DOUBLE_EQ(NotchReminderScreenLayout::notchHeight(notched), 34) << "43.56 is clamped";
    // A 317×101 overlay centred on the 1512-wide screen starts at (1512 − 317) / 2 = 597.5.
    EXPECT_EQ(NotchReminderScreenLayout::overlayFrame(notched), QRectF(597.5, 0, 317, 101));
}

TEST(NotchReminderScreenLayoutTests, ScreensThatAreNotNotchScreens) {
    struct Case {
        const char* name;
        ScreenInfo screen;
        bool builtIn;
    };
    // Each case fails one rule: not built in, no areas, one area, a zero-width area, a gap of
    // exactly 20 (1000 − 490 − 490), and a gap of 15.
    const Case cases[] = {
        {"external display", notched, false},
        {"built in without notch", screen("a", 1, QRectF(0, 0, 1512, 982)), true},
        {"one area missing", screen("a", 1, QRectF(0, 0, 1512, 982), 657), true},
        {"an area of width 0", screen("a", 1, QRectF(0, 0, 1512, 982), 0, 657), true},
        {"gap of exactly 20", screen("a", 1, QRectF(0, 0, 1000, 800), 490, 490), true},
        {"gap below 20", screen("a", 1, QRectF(0, 0, 1000, 800), 495, 490), true},
    };
    for (const auto& c : cases) {
        FakeScreens screens;
        screens.main = c.screen;
        screens.all = {c.screen};
        if (c.builtIn) screens.builtIn = {1};
        EXPECT_FALSE(NotchReminderScreenLayout::notchScreen(screens)) << c.name;
    }
    // A notched built-in screen whose display number is missing is not matched against the
    // built-in list.
    ScreenInfo noNumber = notched;
    noNumber.displayID.reset();
    FakeScreens screens;
    screens.all = {noNumber};
    screens.builtIn = {1};
    EXPECT_FALSE(NotchReminderScreenLayout::notchScreen(screens)) << "no display number";
}

// The notch screen is searched among all screens, not only the main one, so an external main
// screen at a negative origin does not hide the notch.
TEST(NotchReminderScreenLayoutTests, ExternalMainScreenAndNotchedBuiltInDisplay) {
    FakeScreens screens;
    const ScreenInfo external = screen("external", 2, QRectF(-1920, -200, 1920, 1080));
    const ScreenInfo builtIn = screen("builtin", 1, QRectF(0, 0, 1512, 982), 657, 657);
    screens.main = external;
    screens.all = {builtIn, external};
    screens.builtIn = {1};
    const auto found = NotchReminderScreenLayout::notchScreen(screens);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->identifier, "builtin");
}

TEST(NotchReminderScreenLayoutTests, NotchHeightClamp) {
    struct Case {
        double cutout;
        double height;
    };
    // These cases show the clamp: 0.22 × 120 = 26.4 lies inside, 100 and 0 rise to the floor of
    // 24, and 190 and 200 fall to the ceiling of 34.
    for (const Case c : {Case{100, 24}, Case{120, 26.4}, Case{190, 34}, Case{200, 34}, Case{0, 24}}) {
        EXPECT_NEAR(NotchPillGeometry::notchHeight(c.cutout), c.height, 1e-9) << c.cutout;
    }
    EXPECT_DOUBLE_EQ(NotchReminderScreenLayout::notchHeight(screen("a", 1, QRectF(0, 0, 1512, 982))), 24);
    EXPECT_DOUBLE_EQ(NotchReminderScreenLayout::cutoutWidth(screen("a", 1, QRectF(0, 0, 1512, 982))), 0);
    // Areas of 600 each on a 1000-wide screen would leave −200; the width is clamped to 0.
    EXPECT_DOUBLE_EQ(NotchReminderScreenLayout::cutoutWidth(screen("a", 1, QRectF(0, 0, 1000, 800), 600, 600)), 0)
        << "never negative";
}

TEST(NotchReminderScreenLayoutTests, OverlayFrameOnAScreenWithAnOrigin) {
    const ScreenInfo offset = screen("builtin", 1, QRectF(1920, 120, 1512, 982), 657, 657);
    // The frame is offset by the screen's origin, so the x of 597.5 becomes 1920 + 597.5 and the
    // top becomes 120.
    EXPECT_EQ(NotchReminderScreenLayout::overlayFrame(offset), QRectF(1920 + 597.5, 120, 317, 101));
}

TEST(NotchReminderScreenLayoutTests, PopupFrame) {
    FakeScreens screens;
    screens.main = screen("main", 1, QRectF(0, 0, 1440, 900));
    // A 288×118 card centred horizontally, (1440 − 288) / 2 = 576, and 60 below the top.
    EXPECT_EQ(PopupPanelLayout::popupFrame(screens), QRectF(576, 60, 288, 118));

    // A primary screen that does not start at (0, 0): the card stays on it.
    screens.main = screen("main", 2, QRectF(1920, 200, 2560, 1440));
    // (2560 − 288) / 2 = 1136 from the screen's left, and 200 + 60 = 260 from the top.
    EXPECT_EQ(PopupPanelLayout::popupFrame(screens), QRectF(1920 + 1136, 260, 288, 118));

    screens.main.reset();
    // With no main screen the same frame as for the 1440-wide screen is expected.
    EXPECT_EQ(PopupPanelLayout::popupFrame(screens), QRectF(576, 60, 288, 118));
}

TEST(NotchReminderScreenLayoutTests, WiderCardKeepsTheTopCentre) {
    // The popup place's centre is 576 + 144 = 720; a 317-wide card centred there starts at 720 −
    // 158.5 = 561.5, keeping the same top.
    EXPECT_EQ(PopupPanelLayout::cardFrame(QRectF(576, 60, 288, 118), 317, 67), QRectF(561.5, 60, 317, 67));
}

TEST(NotchReminderScreenLayoutTests, PillScaleAndOpacity) {
    // At progress 0 the scale is cutout / full width, so the pill starts as wide as the cutout; at
    // 1 it is full width.
    EXPECT_DOUBLE_EQ(NotchPillGeometry::horizontalScale(190, 317, 0) * 317, 190);
    EXPECT_DOUBLE_EQ(NotchPillGeometry::horizontalScale(190, 317, 1), 1);
    EXPECT_DOUBLE_EQ(NotchPillGeometry::horizontalScale(0, 317, 0), 0);
    // Opacity runs from 0.15 at 0 to 1 at 1; halfway gives 0.15 + 0.85 × 0.5 = 0.575.
    EXPECT_DOUBLE_EQ(NotchPillGeometry::opacity(0), 0.15);
    EXPECT_DOUBLE_EQ(NotchPillGeometry::opacity(1), 1);
    // The prompt pill: 2.5 × the cutout, opening from the cutout's width.
    EXPECT_DOUBLE_EQ(NotchPillGeometry::miniWidth(200), 500);
    EXPECT_DOUBLE_EQ(NotchPillGeometry::horizontalScale(200, 500, 0) * 500, 200);
    // Halfway the width is 200 + 0.5 × (500 − 200) = 350.
    EXPECT_DOUBLE_EQ(NotchPillGeometry::horizontalScale(200, 500, 0.5) * 500, 350);
    EXPECT_DOUBLE_EQ(NotchPillGeometry::opacity(0.5), 0.575);
    EXPECT_DOUBLE_EQ(NotchPillGeometry::horizontalScale(0, 0, 0), 0) << "a cutout of 0 gives no width";
}

}  // namespace
}  // namespace alignetta
