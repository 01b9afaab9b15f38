/*
 * Wires a HistoryPeriodPageModel to a header, a chart and a summary widget. Each load or
 * navigation call first changes the model, then refresh() pushes the title, subtitle, forward
 * state, chart and stats into the children. The header's previous and next signals drive the
 * model's steps. Showing the widget and receiving a new reset identifier both trigger loads.
 */
#include "views/history/HistoryPeriodPageView.h"

#include "views/history/PeriodNavigationHeader.h"
#include "views/history/PeriodSummarySection.h"
#include "views/history/UnifiedHistoryBarChart.h"
#include "views/kit/SymbolButton.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace alignetta {

HistoryPeriodPageView::HistoryPeriodPageView(HistoryPeriodKind kind, const HistoryPageEnvironment& environment,
                                             QUuid resetRequestID, QWidget* parent)
    : QWidget(parent),
      model_(kind, *environment.history, environment.clock, environment.calendar),
      resetRequestID_(resetRequestID),
      header_(new PeriodNavigationHeader(this)),
      chart_(new UnifiedHistoryBarChart(this)),
      summary_(new PeriodSummarySection(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(header_);
    layout->addWidget(chart_);
    layout->addWidget(summary_);
    layout->addStretch(1);
    connect(header_, &PeriodNavigationHeader::previousClicked, this, &HistoryPeriodPageView::showPreviousPeriod);
    connect(header_, &PeriodNavigationHeader::nextClicked, this, &HistoryPeriodPageView::showNextPeriod);
    // The model holds no data yet, so this first refresh shows the empty chart and summary; the
    // load follows when the page is shown.
    refresh();
}

void HistoryPeriodPageView::setResetRequestID(const QUuid& resetRequestID) {
    // An equal identifier is the same request, so calling again with the stored one leaves the
    // shown period alone.
    if (resetRequestID == resetRequestID_) return;
    resetRequestID_ = resetRequestID;
    model_.resetToCurrentPeriod();
    refresh();
}

void HistoryPeriodPageView::loadPeriod() {
    model_.loadPeriod();
    refresh();
}

void HistoryPeriodPageView::showPreviousPeriod() {
    model_.showPreviousPeriod();
    refresh();
}

void HistoryPeriodPageView::showNextPeriod() {
    model_.showNextPeriod();
    refresh();
}

void HistoryPeriodPageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Appearing loads; a window merely coming back from the taskbar does not.
    if (!event->spontaneous()) loadPeriod();
}

// Draws nothing of its own; it only re-evaluates the forward chevron.
void HistoryPeriodPageView::paintEvent(QPaintEvent*) {
    // Whether a later period has begun is asked at every repaint, so the
    // next chevron wakes up after midnight without a reload.
    header_->setCanGoForward(model_.canGoForward());
}

// Every value shown is read from the model again, so any model change followed by this call keeps
// all three children consistent. update() schedules a repaint, which also rechecks canGoForward.
void HistoryPeriodPageView::refresh() {
    header_->setTexts(model_.title(), model_.subtitle());
    header_->setCanGoForward(model_.canGoForward());
    chart_->setContent(model_.chart());
    summary_->setStats(model_.stats());
    update();
}

}  // namespace alignetta
