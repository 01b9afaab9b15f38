#pragma once

#include "views/history/HistoryPeriodPageView.h"
#include "views/history/HistoryTab.h"

#include <QWidget>

class QScrollArea;

namespace alignetta {

namespace kit {
class CapsuleTabBar;
}

// The Day / Week / Month / Year capsule tabs of the History page. Every
// click goes through the page's HistoryTabSelection: the selected tab again
// asks for a reset, another tab is selected.
class HistoryTabBar : public QWidget {
    Q_OBJECT
public:
    explicit HistoryTabBar(QWidget* parent = nullptr);

    HistoryTab selectedTab() const;
    void setSelectedTab(HistoryTab tab);
    kit::CapsuleTabBar* capsules() const { return capsules_; }

signals:
    // A click on a tab that is not selected.
    void tabSelected(HistoryTab tab);
    // A click on the selected tab.
    void reselected();

private:
    kit::CapsuleTabBar* capsules_;
};

// The History page of the detail window: the heading "Posture Strain
// History", the tab bar and, in a vertical scroll area below them, the
// period page of the selected tab. It opens on Day with a fresh reset
// request; choosing another tab builds that tab's page anew (at its current
// period), and clicking the selected tab sends the shown page back to its
// current period. The page loads nothing itself: reload() passes on the
// owner's "the displayed history changed" to the shown period page.
class HistoryView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryView(HistoryPageEnvironment environment, QWidget* parent = nullptr);

    const HistoryTabSelection& selection() const { return selection_; }
    HistoryTabBar* tabBar() const { return tabBar_; }
    HistoryPeriodPageView* periodPage() const { return page_; }
    QScrollArea* scrollArea() const { return scroll_; }

    // Acts as a click on the tab.
    void clickTab(HistoryTab tab);

public slots:
    void reload();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showPage();

    HistoryPageEnvironment environment_;
    HistoryTabSelection selection_;
    HistoryTabBar* tabBar_;
    QScrollArea* scroll_;
    HistoryPeriodPageView* page_ = nullptr;
};

}  // namespace alignetta
