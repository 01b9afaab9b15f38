/*
 * Builds the History page: a heading, the capsule tab bar, and a scroll area that holds one period
 * page at a time. HistoryTabBar turns the capsules' index clicks into tabSelected or reselected.
 * HistoryView routes both through HistoryTabSelection in clickTab, then builds a fresh page when
 * the tab changed, or else hands the new reset identifier to the existing page. reload forwards
 * the owner's change notice to whichever page is shown.
 */
#include "views/history/HistoryView.h"

#include "views/page/DetailWindowHeading.h"
#include "views/page/DetailPageStyle.h"
#include "views/kit/CapsuleTabBar.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace alignetta {

namespace {

// Titles follow allCases, so capsule index i corresponds to allCases()[i], which the tab bar's
// index lookups rely on.
QStringList tabTitles() {
    QStringList titles;
    for (const HistoryTab tab : HistoryTab::allCases()) titles.append(tab.rawValue());
    return titles;
}

// The page is created without a parent; the content layout in showPage adopts it. The return after
// the switch is a fallback for a value outside the four cases.
HistoryPeriodPageView* makePage(HistoryTab tab, const HistoryPageEnvironment& environment, const QUuid& reset) {
    switch (tab) {
    case HistoryTab::day: return new DayHistoryChartView(environment, reset);
    case HistoryTab::week: return new WeekHistoryChartView(environment, reset);
    case HistoryTab::month: return new MonthHistoryChartView(environment, reset);
    case HistoryTab::year: return new YearHistoryChartView(environment, reset);
    }
    return new DayHistoryChartView(environment, reset);
}

}  // namespace

// ---- HistoryTabBar -------------------------------------------------------

HistoryTabBar::HistoryTabBar(QWidget* parent) : QWidget(parent), capsules_(new kit::CapsuleTabBar(tabTitles(), this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(capsules_);
    layout->addStretch(1);
    connect(capsules_, &kit::CapsuleTabBar::tabClicked, this, [this](int index) {
        // at() throws std::out_of_range for an index that is not one of the four tabs.
        const HistoryTab tab = HistoryTab::allCases().at(std::size_t(index));
        // Decides by the capsules' current index, which clickTab keeps in step with the selection
        // through setSelectedTab.
        if (tab == selectedTab()) {
            emit reselected();
        } else {
            emit tabSelected(tab);
        }
    });
}

HistoryTab HistoryTabBar::selectedTab() const { return HistoryTab::allCases().at(std::size_t(capsules_->currentIndex())); }

void HistoryTabBar::setSelectedTab(HistoryTab tab) { capsules_->setCurrentIndex(tab.index()); }

// ---- HistoryView ---------------------------------------------------------

HistoryView::HistoryView(HistoryPageEnvironment environment, QWidget* parent)
    : QWidget(parent), environment_(std::move(environment)), tabBar_(new HistoryTabBar(this)), scroll_(new QScrollArea(this)) {
    auto* heading = new DetailWindowHeading(QStringLiteral("Posture Strain History"), this);
    detailpage::makePageScrollArea(*scroll_);
    detailpage::layOutHeadedPage(*this, heading, tabBar_, 0, scroll_);

    connect(tabBar_, &HistoryTabBar::tabSelected, this, &HistoryView::clickTab);
    // Passing the already selected tab makes click() issue a new reset identifier.
    connect(tabBar_, &HistoryTabBar::reselected, this, [this] { clickTab(selection_.selectedTab); });
    showPage();
}

void HistoryView::clickTab(HistoryTab tab) {
    // Kept so the code can tell afterwards whether the click changed the tab or only issued a
    // reset.
    const HistoryTab before = selection_.selectedTab;
    selection_.click(tab);
    // Keeps the capsules on the selected tab in both cases.
    tabBar_->setSelectedTab(selection_.selectedTab);
    if (selection_.selectedTab != before) {
        showPage();
    } else if (page_) {
        // The existing page sees a new identifier, returns to its current period and reloads.
        page_->setResetRequestID(selection_.resetRequestID);
    }
}

void HistoryView::reload() {
    if (page_) page_->loadPeriod();
}

void HistoryView::showPage() {
    // A new page starts at its current period with empty data and loads as
    // it appears; the old one goes with its state.
    auto* content = new QWidget;
    // The content widget has no parent until setWidget hands it to the scroll area.
    auto* contentLayout = new QVBoxLayout(content);
    const int inset = detailpage::kStandardInset;
    contentLayout->setContentsMargins(inset, inset, inset, inset);
    // The page receives the current reset identifier, so a later setResetRequestID with the same
    // value does nothing.
    page_ = makePage(selection_.selectedTab, environment_, selection_.resetRequestID);
    contentLayout->addWidget(page_);
    detailpage::makeTransparent(*content);
    scroll_->setWidget(content);  // deletes the previous content
}

void HistoryView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills the whole widget with the page background, which shows through the transparent
    // content.
    painter.fillRect(rect(), detailpage::backgroundColor());
}

}  // namespace alignetta
