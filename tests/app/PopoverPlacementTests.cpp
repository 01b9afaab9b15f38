#include "app/PopoverPlacement.h"

#include <gtest/gtest.h>

#include <cctype>

using namespace alignetta;

namespace {
const QSize popover(280, 360);
const QRect screen(0, 0, 1440, 900);
}  // namespace

struct PlacementCase {
    const char* name;
    QRect icon;
    std::optional<QPoint> click;
    QRect screen;
    QRect available;
    QPoint expected;
};

class PopoverPlacementTable : public testing::TestWithParam<PlacementCase> {};

TEST_P(PopoverPlacementTable, TopLeft) {
    const PlacementCase& c = GetParam();
    EXPECT_EQ(PopoverPlacement::topLeft(popover, c.icon, c.click, c.screen, c.available), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, PopoverPlacementTable,
    testing::Values(
        // Top panel: under the icon, centred on it, 4 below its bottom edge.
        PlacementCase{"top", QRect(700, 0, 24, 24), std::nullopt, screen, QRect(0, 24, 1440, 876), {571, 28}},
        // Top-right corner: pushed left to stay 8 inside the available area.
        PlacementCase{"top right", QRect(1410, 0, 24, 24), std::nullopt, screen, QRect(0, 24, 1440, 876),
                      {1152, 28}},
        // Bottom panel: above the icon.
        PlacementCase{"bottom", QRect(700, 872, 28, 28), std::nullopt, screen, QRect(0, 0, 1440, 872),
                      {573, 508}},
        // Left and right panels: beside the icon.
        PlacementCase{"left", QRect(0, 400, 32, 32), std::nullopt, screen, QRect(32, 0, 1408, 900), {36, 235}},
        PlacementCase{"right", QRect(1408, 400, 32, 32), std::nullopt, screen, QRect(0, 0, 1408, 900),
                      {1124, 235}},
        // No icon geometry: next to the click.
        PlacementCase{"click", QRect(), QPoint(900, 5), screen, QRect(0, 24, 1440, 876), {760, 24}},
        // Neither (a tray that reports no icon, a request without a click):
        // in the corner at the tray's end of the panel, 8 inside the area.
        PlacementCase{"no icon, top panel", QRect(), std::nullopt, screen, QRect(0, 24, 1440, 876), {1152, 32}},
        PlacementCase{"no icon, bottom panel", QRect(), std::nullopt, screen, QRect(0, 0, 1440, 860), {1152, 492}},
        PlacementCase{"no icon, left panel", QRect(), std::nullopt, screen, QRect(48, 0, 1392, 900), {56, 532}},
        PlacementCase{"no icon, right panel", QRect(), std::nullopt, screen, QRect(0, 0, 1392, 900), {1104, 532}},
        PlacementCase{"no icon, no panel", QRect(), std::nullopt, screen, screen, {1152, 8}},
        // A top bar with a dock on the left: the tray is in the bar.
        PlacementCase{"no icon, top bar and left dock", QRect(), std::nullopt, screen, QRect(64, 32, 1376, 868),
                      {1152, 40}},
        // Panels at the top and the bottom: the top one holds the tray.
        PlacementCase{"no icon, top and bottom panels", QRect(), std::nullopt, screen, QRect(0, 24, 1440, 852),
                      {1152, 32}},
        PlacementCase{"no icon, second screen, bottom panel", QRect(), std::nullopt, QRect(1440, 0, 1920, 1080),
                      QRect(1440, 0, 1920, 1040), {3072, 672}},
        // A second screen to the right with its own origin.
        PlacementCase{"second screen", QRect(2500, 0, 24, 24), std::nullopt, QRect(1440, 0, 1920, 1080),
                      QRect(1440, 24, 1920, 1056), {2371, 28}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(PopoverPlacement, EdgeIsTheNearestOne) {
    EXPECT_EQ(PopoverPlacement::edgeOf(QRect(10, 300, 24, 24), screen), PopoverPlacement::Edge::left);
    EXPECT_EQ(PopoverPlacement::edgeOf(QRect(700, 880, 20, 20), screen), PopoverPlacement::Edge::bottom);
}
