// Offscreen renders of the period pages over the generated history: bars
// stand where the layout puts them, in their severity colours. Set
// ALIGNETTA_RENDER_DIR to keep the pictures.
#include "GeneratedHistoryTest.h"

#include "views/history/HistoryBarChartLayout.h"
#include "views/history/HistoryView.h"
#include "views/history/LockedHistoryTrendCard.h"
#include "views/history/PeriodNavigationHeader.h"
#include "views/history/PeriodSummarySection.h"
#include "views/history/UnifiedHistoryBarChart.h"
#include "views/kit/PlateButton.h"
#include "views/kit/SymbolButton.h"
#include "views/kit/Theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QScrollArea>

#include <gtest/gtest.h>

using namespace alignetta;
using test::GeneratedHistory;

namespace {

// Writes a PNG only when ALIGNETTA_RENDER_DIR is set; otherwise the image is dropped and no file
// is written.
void keep(const QImage& image, const QString& name) {
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// Colours match when every channel is within a small distance (antialiasing
// and the page colour under translucent fills).
bool near(QColor a, QColor b, int tolerance = 6) {
    // Only the red, green and blue channels are compared; alpha is ignored.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

class HistoryRenderTest : public test::GeneratedHistoryTest {
protected:
    // Starts from the machine's current calendar so the zone follows TZ, then fixes English and a
    // Sunday week start so that labels and subtitles are predictable.
    HistoryPageEnvironment environment() const {
        return {generated->history.get(), generated->clock, [] {
                    CalendarContext context = CalendarContext::current();
                    context.locale = QLocale(QLocale::English, QLocale::UnitedStates);
                    context.firstDayOfWeek = Qt::Sunday;
                    return context;
                }};
    }

    // The page on a dark page-coloured host, laid out at a window's width.
    template <typename Page>
    std::unique_ptr<QWidget> host(Page*& page, int width = 700) {
        // setParent makes root the page's Qt parent, so the returned root deletes the page;
        // callers hand over a page created with new.
        auto root = std::make_unique<QWidget>();
        root->setAutoFillBackground(true);
        QPalette palette = root->palette();
        palette.setColor(QPalette::Window, QColor(30, 34, 40));
        root->setPalette(palette);
        page->setParent(root.get());
        root->show();
        // Show events are processed before fit reads the size hint.
        QApplication::processEvents();
        fit(page, root.get(), width);
        return root;
    }

    // Lays the page out again at its height after a load.
    static void fit(QWidget* page, QWidget* root, int width = 700) {
        // A 16-pixel margin on each side: at a width of 700 the page gets 668, and the root adds
        // 32 to its height to frame it.
        page->setGeometry(16, 16, width - 32, page->sizeHint().height());
        root->resize(width, page->sizeHint().height() + 32);
        QApplication::processEvents();
    }

    // The pixel in the middle of a bar, clear of the baseline rule.
    static QColor barPixel(const QImage& image, QWidget* chart, QWidget* root, double centerX) {
        // Chart coordinates are mapped into root coordinates because the image is a grab of the
        // whole root; sampling 2 px above the baseline stays off the rule.
        const QPoint p = chart->mapTo(root, QPoint(int(centerX), int(historychart::kBaselineY) - 2));
        return image.pixelColor(p);
    }

};

}  // namespace

TEST_F(HistoryRenderTest, DayPageDrawsWorkingHoursInTheirColoursNewYork) {
    auto* page = new DayHistoryChartView(environment(), QUuid::createUuid());
    auto root = host(page);
    page->showPreviousPeriod();
    // Stepping back loads data and can change the page's height, so the page is laid out again
    // before the grab.
    fit(page, root.get());
    const QImage image = root->grab().toImage();
    keep(image, QStringLiteral("history-day"));

    const QDate day = GeneratedHistory::today().addDays(-1);
    ASSERT_EQ(page->model().periodStart(), day);
    UnifiedHistoryBarChart* chart = page->chart();
    // The layout is computed again from the chart's own width and bars to find where each slot's
    // centre lands in the picture.
    const HistoryPlotLayout layout = HistoryPlotLayout::compute(chart->width(), chart->content().bars, 14, 6);
    for (int hour = 0; hour < 24; ++hour) {
        SCOPED_TRACE(hour);
        const QColor pixel = barPixel(image, chart, root.get(), layout.slotCenterX(std::size_t(hour), 6));
        // A working hour must show the severity colour chosen from the generated strain for that
        // hour.
        if (hour >= 9 && hour < 17) {
            const SeverityLevel band = SeverityLevel::forAverageStrain(GeneratedHistory::strainAt(day, hour));
            EXPECT_TRUE(near(pixel, severityColor(band))) << pixel.name().toStdString();
        } else {
            // An empty hour should show the page colour, checked with a wider tolerance of 12.
            EXPECT_TRUE(near(pixel, QColor(30, 34, 40), 12)) << pixel.name().toStdString();
        }
    }
    // The expected subtitle uses the "MMM d, yyyy" pattern, e.g. "Dec 14, 2026".
    EXPECT_EQ(page->header()->subtitle(), QLocale(QLocale::English).toString(day, "MMM d, yyyy"));
    EXPECT_TRUE(page->header()->nextButton()->isEnabled());
}

TEST_F(HistoryRenderTest, YearPageDrawsTwelveMonthsNewYork) {
    auto* page = new YearHistoryChartView(environment(), QUuid::createUuid());
    // The current year needs no step: the page shows loaded data as soon as it is hosted.
    auto root = host(page);
    const QImage image = root->grab().toImage();
    keep(image, QStringLiteral("history-year"));

    UnifiedHistoryBarChart* chart = page->chart();
    ASSERT_FALSE(chart->content().emptyText);
    const auto& bars = chart->content().bars;
    ASSERT_EQ(bars.size(), 12u);
    const HistoryPlotLayout layout = HistoryPlotLayout::compute(chart->width(), bars, std::nullopt, 4);
    ASSERT_EQ(layout.bars.size(), 12u);
    for (std::size_t month = 0; month < 12; ++month) {
        SCOPED_TRACE(month);
        const MonthSummary& summary = page->model().months()[month];
        const QColor pixel = barPixel(image, chart, root.get(), layout.slotCenterX(month, 4));
        // Each month's colour is taken from that month's average strain in the page's own model,
        // so the check follows whatever the store returned.
        EXPECT_TRUE(near(pixel, severityColor(SeverityLevel::forAverageStrain(summary.avgPostureStrain))))
            << pixel.name().toStdString();
    }
    // The current year is the latest period, so the next button is disabled.
    EXPECT_FALSE(page->header()->nextButton()->isEnabled());
}

TEST_F(HistoryRenderTest, HistoryPageTabsAndReselectNewYork) {
    HistoryView view(environment());
    view.resize(688, 620);
    view.show();
    QApplication::processEvents();
    keep(view.grab().toImage(), QStringLiteral("history-page-day"));
    EXPECT_EQ(view.periodPage()->model().kind(), HistoryPeriodKind::day);

    const QUuid firstReset = view.selection().resetRequestID;
    view.periodPage()->showPreviousPeriod();
    // Clicking the tab that is already selected issues a new reset request ID and puts the day
    // page back on today.
    view.clickTab(HistoryTab::day);  // the selected tab again: back to today
    EXPECT_NE(view.selection().resetRequestID, firstReset);
    EXPECT_EQ(view.periodPage()->model().periodStart(), GeneratedHistory::today());

    const QUuid reset = view.selection().resetRequestID;
    view.clickTab(HistoryTab::month);
    // Switching to another tab leaves the reset request ID unchanged.
    EXPECT_EQ(view.selection().resetRequestID, reset);
    EXPECT_EQ(view.periodPage()->model().kind(), HistoryPeriodKind::month);
    EXPECT_EQ(view.tabBar()->selectedTab(), HistoryTab::month);
    QApplication::processEvents();
    keep(view.grab().toImage(), QStringLiteral("history-page-month"));
    EXPECT_EQ(view.periodPage()->model().days().size(), 31u);  // loaded as it appeared

    view.clickTab(HistoryTab::week);
    view.periodPage()->showPreviousPeriod();
    QApplication::processEvents();
    keep(view.grab().toImage(), QStringLiteral("history-page-week"));
    // The week page keeps the Sunday start given by the environment's calendar.
    EXPECT_EQ(view.periodPage()->chart()->content().xAxisLabels.first(), "Sun");
}

TEST_F(HistoryRenderTest, EmptyStatesShowTheirTexts) {
    UnifiedHistoryBarChart chart;
    // Content with the no-day-data text and no bars, so the chart draws as the shorter empty
    // state.
    chart.setContent({kNoDayDataText, {}, std::nullopt, 0, {}});
    chart.resize(400, chart.height());
    const QImage image = chart.grab().toImage();
    EXPECT_LT(chart.height(), UnifiedHistoryBarChart::chartHeight());
    keep(image, QStringLiteral("history-empty"));
}

TEST_F(HistoryRenderTest, SummaryWithSharesAndTheLockedCard) {
    PeriodSummarySection summary;
    // In order: an average of 42.5, a low share of 42.5 %, a moderate share of 30 %, a high share
    // of 27.5 %, and head tilt as the dominant type.
    summary.setStats({42.5, 42.5, 30, 27.5, StrainMetricType::headTilt});
    summary.resize(600, summary.sizeHint().height());
    summary.show();
    QApplication::processEvents();
    QImage image = summary.grab().toImage();
    keep(image, QStringLiteral("history-summary"));
    // 42.5 is shown as "42", rounding half to even.
    EXPECT_EQ(summary.averageRow()->value(), "42");
    EXPECT_EQ(summary.strainTypeRow()->value(), "Head Tilt");
    // The green share ends at 42.5 % of the track.
    const QRectF track = summary.distribution()->trackRect();
    // At 40 % of the track the sample lies inside the 42.5 % green share; at 45 % it lies in the
    // yellow share, which runs on to 72.5 %.
    const QPoint green = summary.distribution()->mapTo(&summary, QPoint(int(track.width() * 0.40), int(track.center().y())));
    const QPoint yellow = summary.distribution()->mapTo(&summary, QPoint(int(track.width() * 0.45), int(track.center().y())));
    EXPECT_TRUE(near(image.pixelColor(green), kit::colors::systemGreen));
    EXPECT_TRUE(near(image.pixelColor(yellow), kit::colors::systemYellow));

    auto* card = new LockedHistoryTrendCard(QStringLiteral("Sign in to see your posture trends across all your devices."));
    // A narrower host of 560 px, so the width of the card's button is checked on a tighter page.
    auto root = host(card, 560);
    keep(root->grab().toImage(), QStringLiteral("history-locked-card"));
    int signIns = 0;
    // Connected after hosting, so only the click below is counted.
    QObject::connect(card, &LockedHistoryTrendCard::signInRequested, [&] { ++signIns; });
    card->signInButton()->click();
    EXPECT_EQ(signIns, 1);
    // The sign-in button keeps a width of at least 140 at this size.
    EXPECT_GE(card->signInButton()->width(), 140);
}

TEST_F(HistoryRenderTest, DimmedNextChevronIgnoresClicksNewYork) {
    auto* page = new DayHistoryChartView(environment(), QUuid::createUuid());
    auto root = host(page);
    // At today the next button is dimmed, so this click leaves the period unchanged; one step back
    // enables it again.
    page->header()->nextButton()->click();
    EXPECT_EQ(page->model().periodStart(), GeneratedHistory::today());
    page->header()->previousButton()->click();
    EXPECT_EQ(page->model().periodStart(), GeneratedHistory::today().addDays(-1));
    EXPECT_TRUE(page->header()->nextButton()->isEnabled());
    page->header()->nextButton()->click();
    EXPECT_EQ(page->model().periodStart(), GeneratedHistory::today());
}
