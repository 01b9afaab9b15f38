// Opening the History page's Year tab over a store with a year of generated
// history: the service's two queries alone (the baseline), the page's load
// with its chart data and bar layout, and the whole page widget laid out and
// painted offscreen.
#include "../tests/views/history/GeneratedHistory.h"

#include "views/history/HistoryBarChartLayout.h"
#include "views/history/HistoryPeriodPageModel.h"
#include "views/history/HistoryPeriodPageView.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

using namespace alignetta;
using test::GeneratedHistory;

namespace {

GeneratedHistory& history() {
    static GeneratedHistory generated;
    return generated;
}

CalendarContext calendar() { return CalendarContext::current(); }

// The service's own work for the year page: twelve months and the summary.
void BM_YearPageServiceQueries(benchmark::State& state) {
    GeneratedHistory& generated = history();
    const HistoryPeriodSpan span = HistoryPeriod(HistoryPeriodKind::year)
                                       .span(QDate(GeneratedHistory::today().year(), 1, 1), calendar());
    for (auto _ : state) {
        benchmark::DoNotOptimize(generated.history->yearMonthSummaries(span.start));
        benchmark::DoNotOptimize(generated.history->periodStats(span.start, span.end));
    }
    state.counters["hours"] = double(generated.rowCount);
}
BENCHMARK(BM_YearPageServiceQueries)->Unit(benchmark::kMillisecond);

// What opening the Year tab computes: the page's load, its chart and the
// bar layout at the smallest window's page width.
void BM_YearPageOpen(benchmark::State& state) {
    GeneratedHistory& generated = history();
    for (auto _ : state) {
        HistoryPeriodPageModel page(HistoryPeriodKind::year, *generated.history, generated.clock, calendar);
        page.loadPeriod();
        const HistoryChartContent chart = page.chart();
        benchmark::DoNotOptimize(HistoryPlotLayout::compute(507, chart.bars, chart.barWidth, chart.spacing));
    }
}
BENCHMARK(BM_YearPageOpen)->Unit(benchmark::kMillisecond);

// The page widget built, loaded, laid out and painted into an image.
void BM_YearPageWidget(benchmark::State& state) {
    if (!qApp) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        new QApplication(argc, argv);
    }
    GeneratedHistory& generated = history();
    HistoryPageEnvironment environment{generated.history.get(), generated.clock, calendar};
    QImage canvas(507, 520, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        YearHistoryChartView page(environment, QUuid::createUuid());
        page.loadPeriod();
        page.resize(507, page.sizeHint().height());
        page.render(&canvas);
    }
}
BENCHMARK(BM_YearPageWidget)->Unit(benchmark::kMillisecond);

}  // namespace
