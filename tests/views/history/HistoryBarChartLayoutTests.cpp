/*
 * Checks the geometry HistoryPlotLayout computes for a bar chart and the label cells
 * historyXAxisCells gives, with numbers traced by hand. A total width of 334 leaves a 300-wide
 * plot after a 34-point left inset. The plot runs from y 26 down to a baseline at 134, so it is
 * 108 high and a value v gets a bar of 1.08 × v. Locale cases make sure printed values stay plain
 * digits.
 */
#include "views/history/HistoryBarChartLayout.h"

#include <gtest/gtest.h>

#include <clocale>

using namespace alignetta;

namespace {

// Each datum gets a fresh id and the same green, so only the value differs between cases.
HistoryBarDatum datum(std::optional<double> value) { return {QUuid::createUuid(), value, Qt::green}; }

}  // namespace

// With no bars the whole plot is one slot. Axis and baseline are 1 wide and sit on half-points
// (28.5 and 133.5). The labels 100, 50, 25 and 0 sit at 26, 26 + 54, 26 + 81 and 134. Guides are
// drawn only at the 25 and 50 levels.
TEST(HistoryBarChartLayout, ScaleGuidesAndBaselineWithoutBars) {
    const HistoryPlotLayout layout = HistoryPlotLayout::compute(334, {}, std::nullopt, 4);
    EXPECT_EQ(layout.plotWidth, 300);
    EXPECT_EQ(layout.slotWidth, 300);  // one slot: the whole plot
    EXPECT_TRUE(layout.bars.empty());
    EXPECT_EQ(layout.axisLine, QRectF(28.5, 26, 1, 108));
    EXPECT_EQ(layout.baseline, QRectF(34, 133.5, 300, 1));
    ASSERT_EQ(layout.scaleLabels.size(), 4u);
    const std::vector<std::pair<QString, double>> expected{{"100", 26}, {"50", 80}, {"25", 107}, {"0", 134}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(layout.scaleLabels[i].text, expected[i].first);
        EXPECT_EQ(layout.scaleLabels[i].center, QPointF(12, expected[i].second));
    }
    EXPECT_EQ(layout.guideLineYs, (std::vector<double>{107, 80}));
}

// Heights never drop below 2, and reach the full 108 at 100 and above; 130 is still 108 high but
// is labelled 130. Otherwise the height is 1.08 × value, so 42.5 gives 45.9. Labels are centred 8
// above the bar's top: 134 - 45.9 - 8 = 80.1. Printed values go 1.5 to 2 and 42.5 to 42.
TEST(HistoryBarChartLayout, BarHeightsAndValueLabels) {
    struct Case {
        double value;
        double height;
        double labelY;
        const char* label;
    } cases[] = {
        {0, 2, 124, "0"},      {-5, 2, 124, "-5"},   {1.5, 2, 124, "2"},    {50, 54, 72, "50"},
        {100, 108, 18, "100"}, {130, 108, 18, "130"}, {42.5, 45.9, 80.1, "42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto layout = HistoryPlotLayout::compute(334, {datum(c.value)}, 14, 6);
        ASSERT_EQ(layout.bars.size(), 1u);
        const HistoryPlotBar& bar = layout.bars[0];
        EXPECT_DOUBLE_EQ(bar.rect.height(), c.height);
        EXPECT_DOUBLE_EQ(bar.rect.bottom(), 134);
        EXPECT_DOUBLE_EQ(bar.valueLabelCenter.y(), c.labelY);
        EXPECT_EQ(bar.valueLabel, c.label);
    }
}

// The slot is (plot - spacing × (bars - 1)) / bars, kept at 1 or more. An automatic bar is 0.7 of
// its slot, so (100 - 3 × 4) / 4 = 22 gives 15.4. Every bar width, automatic, minimum or fixed, is
// capped by the slot.
TEST(HistoryBarChartLayout, BarWidthIsCappedByItsSlot) {
    struct Case {
        double width;
        std::size_t bars;
        double spacing;
        std::optional<double> fixed;
        double slot;
        double bar;
    } cases[] = {
        {34 + 20, 1, 0, std::nullopt, 20, 14},   // automatic: 0.7 of the slot
        {34 + 5, 1, 0, std::nullopt, 5, 5},      // the minimum of 6 is capped by the slot
        {34 + 8, 1, 0, 12.0, 8, 8},              // a fixed width too
        {34 + 100, 4, 4, std::nullopt, 22, 15.4},
        {20, 3, 6, std::nullopt, 1, 1},          // narrower than the inset: plot 1, slots 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        std::vector<HistoryBarDatum> data(c.bars, datum(10));
        const auto layout = HistoryPlotLayout::compute(c.width, data, c.fixed, c.spacing);
        EXPECT_DOUBLE_EQ(layout.slotWidth, c.slot);
        EXPECT_DOUBLE_EQ(layout.barWidth, c.bar);
    }
}

TEST(HistoryBarChartLayout, EmptySlotKeepsTheNextBarInPlace) {
    const auto layout = HistoryPlotLayout::compute(334, {datum(10), datum(std::nullopt), datum(30)}, 14, 6);
    ASSERT_EQ(layout.bars.size(), 2u);
    // Slots of (300 - 2 * 6) / 3 = 96: centres at 34 + 48 and 34 + 2 * 102 + 48.
    EXPECT_DOUBLE_EQ(layout.bars[0].rect.center().x(), 82);
    EXPECT_DOUBLE_EQ(layout.bars[1].rect.center().x(), 286);
    EXPECT_DOUBLE_EQ(layout.bars[1].rect.width(), 14);
}

// Neither Qt's default language nor the C library's numeric locale turns the
// printed numbers into grouped or comma-separated ones.
TEST(HistoryBarChartLayout, NumbersIgnoreTheUsersLanguage) {
    // Both the default QLocale and the C numeric locale are put back afterwards, so later tests
    // run under their own.
    const QLocale previousDefault;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(historychart::wholeNumberText(1234.4), "1234");
    QLocale::setDefault(previousDefault);

    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // Only where the machine has a German C locale.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(historychart::wholeNumberText(1234.4), "1234");
        std::setlocale(LC_NUMERIC, saved.c_str());
    }
}

// Each of n labels gets a cell width / n wide and 14 high, so 240 / 24 = 10 puts the last hour at
// 230. The first cell aligns left, the last aligns right and the ones between are centred; a
// single label takes the whole width and aligns left.
TEST(HistoryXAxis, FirstLeadingLastTrailingOthersCentred) {
    EXPECT_TRUE(historyXAxisCells(300, {}).empty());

    const auto one = historyXAxisCells(300, {"12am"});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].cell, QRectF(0, 0, 300, 14));
    EXPECT_TRUE(one[0].alignment & Qt::AlignLeft);

    const auto two = historyXAxisCells(300, {"a", "b"});
    EXPECT_EQ(two[0].cell, QRectF(0, 0, 150, 14));
    EXPECT_TRUE(two[0].alignment & Qt::AlignLeft);
    EXPECT_EQ(two[1].cell, QRectF(150, 0, 150, 14));
    EXPECT_TRUE(two[1].alignment & Qt::AlignRight);

    const auto hours = historyXAxisCells(240, QStringList(24));
    EXPECT_TRUE(hours[12].alignment & Qt::AlignHCenter);
    EXPECT_EQ(hours[23].cell, QRectF(230, 0, 10, 14));
}
