#pragma once

#include "appstate/AppState.h"
#include "platform/Scheduler.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace alignetta {

class DetailRailView;

// Builds the page of a destination. The shell calls it every time a page is
// chosen, so a page starts afresh each time it is shown.
using DetailPageFactory = std::function<QWidget*(DetailWindowDestination)>;

// The detail window's content: the navigation rail, a thin divider and the
// page that AppState's detailWindowDestination names, on the page colour.
// The shell keeps no page state of its own: the rail writes the destination
// into AppState, and every change of it (from the rail or from a request to
// open the window on a page) moves the rail's highlight and rebuilds the
// page. Quit runs `requestQuit`, which asks before the application ends.
class UnifiedDetailShellView : public QWidget {
    Q_OBJECT
public:
    UnifiedDetailShellView(AppState& appState, DetailPageFactory pages, std::function<void()> requestQuit,
                           QWidget* parent = nullptr);

    DetailRailView* rail() const { return rail_; }
    QWidget* page() const { return page_; }
    DetailWindowDestination shownDestination() const { return shown_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showDestination(DetailWindowDestination destination);

    AppState& appState_;
    DetailPageFactory pages_;
    std::function<void()> requestQuit_;
    DetailRailView* rail_;
    QWidget* pageArea_;
    QPointer<QWidget> page_;
    DetailWindowDestination shown_ = DetailWindowDestination::live;
};

// The root of the detail window: the shell, never smaller than 760 x 680.
class PosturePopoverView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 760;
    static constexpr int kMinimumHeight = 680;

    // The standard pages (see standardDetailPages) and the standard Quit.
    explicit PosturePopoverView(AppState& appState, QWidget* parent = nullptr);
    PosturePopoverView(AppState& appState, DetailPageFactory pages, std::function<void()> requestQuit,
                       QWidget* parent = nullptr);

    UnifiedDetailShellView* shell() const { return shell_; }

private:
    UnifiedDetailShellView* shell_;
};

// The pages of the detail window: the Live View page, the History page bound
// to AppState (its days cut by `clock`) and the Settings page bound to
// AppState.
DetailPageFactory standardDetailPages(AppState& appState,
                                      std::shared_ptr<const Clock> clock = SystemClock::shared());

}  // namespace alignetta
