/*
 * Lays out the detail window as rail, divider and one page, and keeps the page in step with
 * AppState's detail-window destination. A rail click only writes the destination into AppState.
 * AppState's detailWindowDestinationChanged then runs showDestination, which moves the rail
 * highlight and, for a different destination, swaps the old page for a fresh one from the page
 * factory. PosturePopoverView wraps the shell with a minimum size, and standardDetailPages
 * supplies its default factory.
 */
#include "views/detail/UnifiedDetailShellView.h"

#include "appstate/TerminationRequest.h"

#include "views/page/DetailPageStyle.h"
#include "views/detail/DetailRailView.h"
#include "views/page/DetailWindowHeading.h"
#include "views/history/HistoryAppStateBinding.h"
#include "views/history/HistoryView.h"
#include "views/settings/SettingsAppStateBinding.h"
#include "views/kit/Theme.h"
#include "views/live/LiveAnalysisTabView.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace alignetta {

namespace {

// The divider between the rail and the page: a hairline in the separator
// colour with white at 0.08 over it.
class RailDivider : public QWidget {
public:
    // One pixel wide, and it stretches to the full height of the row layout.
    explicit RailDivider(QWidget* parent) : QWidget(parent) { setFixedWidth(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), kit::colors::separator);
        painter.fillRect(rect(), kit::white(0.08));
    }
};

}  // namespace

// ---- UnifiedDetailShellView ---------------------------------------------

UnifiedDetailShellView::UnifiedDetailShellView(AppState& appState, DetailPageFactory pages,
                                               std::function<void()> requestQuit, QWidget* parent)
    : QWidget(parent),
      appState_(appState),
      pages_(std::move(pages)),
      requestQuit_(std::move(requestQuit)),
      rail_(new DetailRailView(this)),
      pageArea_(new QWidget(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(rail_);
    layout->addWidget(new RailDivider(this));
    // Stretch 1 gives the page area all the width that the fixed-width rail and the divider leave.
    layout->addWidget(pageArea_, 1);
    auto* pageLayout = new QVBoxLayout(pageArea_);
    pageLayout->setContentsMargins(0, 0, 0, 0);

    // The rail's request goes only into AppState. The page changes when AppState reports the
    // change below, so a request from elsewhere takes the same path.
    connect(rail_, &DetailRailView::selectionRequested, this,
            [this](DetailWindowDestination destination) { appState_.setDetailWindowDestination(destination); });
    connect(rail_, &DetailRailView::quitRequested, this, [this] {
        // An empty requestQuit leaves the click without effect.
        if (requestQuit_) requestQuit_();
    });
    connect(&appState_, &AppState::detailWindowDestinationChanged, this,
            [this] { showDestination(appState_.detailWindowDestination()); });
    // Builds the first page. page_ is still null here, so the early return cannot apply.
    showDestination(appState_.detailWindowDestination());
}

void UnifiedDetailShellView::showDestination(DetailWindowDestination destination) {
    // The highlight is set even when the page stays, so it always matches AppState.
    rail_->setSelection(destination);
    // Choosing the page already shown keeps it and its state.
    if (page_ && destination == shown_) return;
    // Also reached with the same destination when page_ has gone null, because a QPointer reads
    // null after its page is deleted elsewhere; that page is then rebuilt.
    shown_ = destination;
    if (page_) {
        // Deleted later: the request may come from a click inside the old
        // page. Until then it hears nothing more from the application state.
        QObject::disconnect(&appState_, nullptr, page_, nullptr);
        page_->hide();
        // Taken out of the layout now, so it leaves no gap while it waits for deletion.
        pageArea_->layout()->removeWidget(page_);
        page_->deleteLater();
    }
    // A missing factory or a null result leaves an empty placeholder widget, so page_ is never
    // null after this line.
    page_ = pages_ ? pages_(destination) : nullptr;
    if (!page_) page_ = new QWidget;
    pageArea_->layout()->addWidget(page_);
    // A widget added to a parent that is already visible stays hidden until shown. While the shell
    // is hidden, the page shows together with it.
    if (isVisible()) page_->show();
}

void UnifiedDetailShellView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The page colour behind the whole shell, which the rail's translucent wash darkens.
    painter.fillRect(rect(), detailpage::backgroundColor());
}

// ---- PosturePopoverView -------------------------------------------------

PosturePopoverView::PosturePopoverView(AppState& appState, QWidget* parent)
    : PosturePopoverView(appState, standardDetailPages(appState), [] { termination::request(); }, parent) {}

PosturePopoverView::PosturePopoverView(AppState& appState, DetailPageFactory pages, std::function<void()> requestQuit,
                                       QWidget* parent)
    : QWidget(parent), shell_(new UnifiedDetailShellView(appState, std::move(pages), std::move(requestQuit), this)) {
    // The shell fills this widget with no margins, so the shell gets this minimum too.
    setMinimumSize(kMinimumWidth, kMinimumHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(shell_);
}

DetailPageFactory standardDetailPages(AppState& appState, std::shared_ptr<const Clock> clock) {
    // The factory holds appState by reference and the clock by shared pointer, so AppState must
    // outlive every factory made here.
    return [&appState, clock](DetailWindowDestination destination) -> QWidget* {
        switch (destination) {
        case DetailWindowDestination::live:
            return makeLiveAnalysisPage(appState);
        case DetailWindowDestination::history:
            return makeBoundHistoryView(appState, clock);
        case DetailWindowDestination::settings:
            return settings::makeBoundSettingsView(appState);
        }
        // A value outside the three cases returns null, which the shell turns into an empty page.
        return nullptr;
    };
}

}  // namespace alignetta
