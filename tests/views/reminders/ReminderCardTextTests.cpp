/*
 * Checks the headline, metric line and prompt texts on reminder cards. The headline follows the
 * toast phase, and the metric line combines a strain label with the neck load rounded to whole
 * pounds. Neck loads that cannot be rounded to a whole number are left out of the line, and number
 * formatting is expected not to follow the C numeric locale.
 */
#include "views/reminders/ReminderCardText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <limits>

namespace alignetta {
namespace {

const auto alert = ReminderToastPhase::alert();
const auto holding = ReminderToastPhase::holdingRecovery();
// The success phase carries a time; the headline test also passes an invalid QDateTime to show the
// headline does not depend on it.
const auto success = ReminderToastPhase::success(QDateTime::fromSecsSinceEpoch(1'700'000'000, Qt::UTC));

TEST(ReminderCardTextTests, HeadlinePerPhase) {
    EXPECT_EQ(ReminderCardText::headline(alert), "Time to straighten up");
    EXPECT_EQ(ReminderCardText::headline(holding), "Hold that pose");
    EXPECT_EQ(ReminderCardText::headline(success), "Great job!");
    EXPECT_EQ(ReminderCardText::headline(ReminderToastPhase::success(QDateTime())), "Great job!");
}

TEST(ReminderCardTextTests, MetricSnapshotTexts) {
    struct Case {
        int strain;
        double lbs;
        ReminderToastPhase phase;
        QString expected;
    };
    // During alert, strains below 10 show the score itself, 10 to 50 read "Moderate strain" and 51
    // up "High strain"; holding and success use their own labels whatever the strain.
    const Case cases[] = {
        {9, 12.5, alert, QString::fromUtf8("Posture score 9  \u2022  Neck load 13 lbs")},
        {0, 0, alert, QString::fromUtf8("Posture score 0  \u2022  Neck load 0 lbs")},
        {10, 12.49, alert, QString::fromUtf8("Moderate strain  \u2022  Neck load 12 lbs")},
        {50, 0.5, alert, QString::fromUtf8("Moderate strain  \u2022  Neck load 1 lbs")},
        {51, 0.49, alert, QString::fromUtf8("High strain  \u2022  Neck load 0 lbs")},
        {90, 27.3, holding, QString::fromUtf8("Good posture  \u2022  Neck load 27 lbs")},
        {3, 27.5, success, QString::fromUtf8("Recovered  \u2022  Neck load 28 lbs")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReminderCardText::metricSnapshot(c.strain, c.lbs, c.phase), c.expected) << c.strain << " " << c.lbs;
    }
}

TEST(ReminderCardTextTests, PoundsRoundHalvesAwayFromZero) {
    EXPECT_EQ(ReminderCardText::roundedPounds(12.5), 13);
    EXPECT_EQ(ReminderCardText::roundedPounds(12.49), 12);
    EXPECT_EQ(ReminderCardText::roundedPounds(-2.5), -3);
    // 9.2e18 still fits in a 64-bit integer, so it rounds to that exact whole number.
    EXPECT_EQ(ReminderCardText::roundedPounds(9.2e18), 9'200'000'000'000'000'000LL);
}

TEST(ReminderCardTextTests, NeckLoadWithoutAWholeNumberIsLeftOut) {
    // NaN, infinity and ±1e19, which lies beyond the 64-bit range, give no rounded value, and the
    // line drops its neck load part.
    for (double lbs : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e19, -1e19}) {
        EXPECT_FALSE(ReminderCardText::roundedPounds(lbs)) << lbs;
        EXPECT_EQ(ReminderCardText::metricSnapshot(60, lbs, alert), "High strain") << lbs;
    }
}

TEST(ReminderCardTextTests, NumbersIgnoreTheNumericLocale) {
    // setlocale changes the whole process, so the previous setting is saved and restored after the
    // check.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    // If the locale cannot be set nothing has changed, so skipping needs no restore; the German
    // locale uses a comma for decimals and dots for grouping, which the expected "1235" excludes.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "German locale not installed";
    EXPECT_EQ(ReminderCardText::metricSnapshot(30, 1234.5, alert),
              QString::fromUtf8("Moderate strain  \u2022  Neck load 1235 lbs"));
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(ReminderCardTextTests, PromptTexts) {
    EXPECT_EQ(MiniRecalibrationText::title(), "Straighten Up");
    EXPECT_EQ(MiniRecalibrationText::detail(), "Mini-recalibration in process.");
}

}  // namespace
}  // namespace alignetta
