/*
 * Drives the tray icon and the menu popover from the application state. The constructor builds the
 * tray item, the popover and the bindings, in that order. Each binding reacts to an AppState
 * signal through a queued connection plus one deferred call, so the current value is handled once
 * at start and every change afterwards. Request flags such as showingSettings are one-shot: the
 * handler opens its window and clears the flag on a later turn. If no tray host appears within
 * trayWait, the popover is shown as an ordinary window, and after prepareForTermination showing
 * the popover or a notice is refused.
 */
#include "app/MenuBarController.h"

#include "app/ActivationToken.h"
#include "app/AppStatePopoverEnvironment.h"
#include "app/AppWindowCoordinator.h"
#include "app/AppWindows.h"
#include "app/PopoverPlacement.h"
#include "app/PopoverWindow.h"
#include "app/SessionNoticePresenter.h"
#include "app/WindowContents.h"
#include "monitoring/SessionService.h"
#include "platform/DesktopColorScheme.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "storage/SettingsService.h"
#include "views/menu/MenuBarMenuView.h"
#include "views/reminders/PausedSessionTexts.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>

namespace alignetta {

ALIGNETTA_LOGGING_CATEGORY(lcMenuBar, "MenuBarController")

namespace {
constexpr std::chrono::milliseconds trayCheckInterval{250};

// Runs `fn` on a later turn of the main loop unless `self` is gone by then.
template <typename F>
void later(QObject* self, F fn) {
    // The QPointer guard makes fn skip when the controller is destroyed before the turn comes, so
    // the lambdas may capture this.
    QPointer<QObject> guard(self);
    MainQueue::async([guard, fn = std::move(fn)]() mutable {
        if (guard) fn();
    });
}
}  // namespace

MenuBarController::MenuBarController(AppState& appState) : MenuBarController(appState, Options{}) {}

MenuBarController::MenuBarController(AppState& appState, Options options)
    : appState_(appState), options_(std::move(options)) {
    notices_ = std::make_unique<SessionNoticePresenter>(appState_, options_.screens);
    // Without an injected scheme, a PortalColorScheme is created; the shared_ptr in options_ keeps
    // it alive for the connection below.
    if (!options_.colorScheme) options_.colorScheme = std::make_shared<PortalColorScheme>();
    // A new scheme (the user switched to dark) redraws the figure.
    connect(options_.colorScheme.get(), &DesktopColorScheme::colorSchemeChanged, this,
            &MenuBarController::refreshStatusItemIcon);
    // The order matters: updateStatusItemIcon, called from setUpStatusItem, reads
    // options_.colorScheme set above, and the bindings call into the popover and the notices.
    setUpStatusItem();
    setUpPopover();
    bindAppState();
}

MenuBarController::~MenuBarController() {
    cancellables_.clear();
    delete popover_;
    delete detailWindow_;
    delete calibrationWindow_.data();
}

bool MenuBarController::trayAvailable() const {
    // Tests inject trayAvailable; otherwise Qt's check runs on every call, because a panel can
    // appear after launch.
    return options_.trayAvailable ? options_.trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

// ---- set-up -----------------------------------------------------------------------------

void MenuBarController::setUpStatusItem() {
    statusItem_ = new QSystemTrayIcon(this);
    statusItem_->setToolTip(QStringLiteral("Alignetta"));
    connect(statusItem_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A left click and a context click both toggle the popover at the cursor; other reasons,
        // such as a double click, are ignored.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::Context) togglePopover(QCursor::pos());
    });
    updateStatusItemIcon(appState_.sessionState().kind);
    statusItem_->show();

    if (!trayAvailable()) {
        // The panel may still be starting; look again for a while before the
        // popover falls back to a window.
        trayWaitTimer_ = new QTimer(this);
        trayWaitTimer_->setInterval(trayCheckInterval);
        connect(trayWaitTimer_, &QTimer::timeout, this, &MenuBarController::checkForTrayHost);
        trayWaitTimer_->start();
        // After trayWait the polling ends. A null timer means checkForTrayHost has already found a
        // host, so nothing more happens.
        QTimer::singleShot(options_.trayWait, this, [this] {
            if (!trayWaitTimer_) return;
            trayWaitTimer_->deleteLater();
            trayWaitTimer_ = nullptr;
            if (trayAvailable()) return;
            qCInfo(lcMenuBar) << "No system tray found; showing the popover as a window";
            // Nothing resets fallbackShown_, so later openings stay in window mode even if a tray
            // host appears afterwards.
            fallbackShown_ = true;
            showPopover();
        });
    }
}

void MenuBarController::checkForTrayHost() {
    if (!trayAvailable()) return;
    // deleteLater is used because this runs inside the timer's own timeout signal.
    trayWaitTimer_->deleteLater();
    trayWaitTimer_ = nullptr;
    statusItem_->show();
}

void MenuBarController::setUpPopover() {
    popoverEnvironment_ = std::make_unique<AppStatePopoverEnvironment>(appState_);
    popover_ = new PopoverWindow;
    // Each view is built on the one environment; presentPopover replaces the view on every
    // opening.
    popover_->setContent(new menu::MenuBarMenuView(*popoverEnvironment_));
}

// ---- bindings ---------------------------------------------------------------------------

void MenuBarController::bindAppState() {
    // 1. Session state.
    connect(&appState_, &AppState::sessionStateChanged, this,
            [this] { handleSessionStateChange(appState_.sessionState()); }, Qt::QueuedConnection);
    // The queued connection covers later changes; this deferred call handles the state current at
    // construction, once the event loop runs.
    later(this, [this] { handleSessionStateChange(appState_.sessionState()); });

    // 2. Wake notice.
    QPointer<MenuBarController> self(this);
    // The observer callback only hops to the main queue, and self is checked there, on the turn
    // that uses it.
    cancellables_.push_back(NotificationCenter::defaultCenter().addObserver(
        sessionAutoResumedFromSleepNotification, [self] {
            MainQueue::async([self] {
                if (self)
                    self->showSessionStatusNotice(sessionNotices::wakeTitle, sessionNotices::wakeDetail,
                                                  sessionNotices::wakeDismissSeconds);
            });
        }));

    // 3. Latest sample; 4. settings.
    connect(&appState_, &AppState::latestSampleChanged, this, &MenuBarController::refreshStatusItemIcon,
            Qt::QueuedConnection);
    later(this, [this] { refreshStatusItemIcon(); });
    // Settings carry showPostureStrainInTaskBar, which updateStatusItemIcon reads, so every
    // settings change may redraw the tray figure.
    cancellables_.push_back(appState_.settingsService().settingsPublisher().receiveOnMain().subscribe(
        [self](const UserSettings&) {
            if (self) self->refreshStatusItemIcon();
        }));

    // 5.-8. The request flags.
    auto onFlag = [this](void (AppState::*signal)(), bool (AppState::*value)() const, auto action) {
        auto handle = [this, value, action] {
            const bool requested = (appState_.*value)();
            action(requested);
        };
        connect(&appState_, signal, this, handle, Qt::QueuedConnection);
        later(this, handle);
    };
    // Each open method clears its flag on a later turn, which signals the change again; the action
    // then receives false and does nothing.
    onFlag(&AppState::showingSettingsChanged, &AppState::showingSettings, [this](bool on) {
        if (on) openSettingsWindow();
    });
    onFlag(&AppState::showingCalibrationChanged, &AppState::showingCalibration, [this](bool on) {
        if (on) openCalibrationWindow();
    });
    onFlag(&AppState::showingPopoverChanged, &AppState::showingPopover, [this](bool on) {
        if (on) openDetailWindow();
    });
    onFlag(&AppState::showingMenuPopoverChanged, &AppState::showingMenuPopover,
           [this](bool on) { handleMenuPopoverRequest(on); });
}

void MenuBarController::handleSessionStateChange(const SessionState& state) {
    updateStatusItemIcon(state.kind);
    showMonitoringSuspendedNotice(state);
    // For monitoringSuspended the notice has already been shown above. For paused, the call above
    // has already dismissed the current notice, and the sleep notice follows with no timeout. Any
    // other state dismisses.
    switch (state.kind) {
    case SessionState::Kind::monitoringSuspended: break;
    case SessionState::Kind::paused:
        showSessionStatusNotice(sessionNotices::sleepTitle, sessionNotices::sleepDetail, std::nullopt);
        break;
    default: dismissNoticeForState(state.kind); break;
    }
}

void MenuBarController::dismissNoticeForState(SessionState::Kind state) {
    // Waking resumes the session and posts the wake notice; whichever of the
    // two arrives first, "Session resumed" stays for its whole 4 s.
    if (state == SessionState::Kind::active && notices_->currentDismissesItself()) return;
    dismissMonitoringSuspendedNotice();
}

void MenuBarController::refreshStatusItemIcon() { updateStatusItemIcon(appState_.sessionState().kind); }

void MenuBarController::updateStatusItemIcon(SessionState::Kind state) {
    // Signals connected in the constructor can arrive before setUpStatusItem has created the item.
    if (!statusItem_) return;
    const StatusIconChoice choice = StatusIconChoice::choose(
        state, appState_.latestSample(), appState_.settingsService().settings().showPostureStrainInTaskBar);
    const PanelShade panel = panelShadeFor(options_.colorScheme->colorScheme(), QGuiApplication::palette());
    // Comparing the choice and the panel shade avoids resetting the tray icon on every sample; a
    // change of panel shade alone still re-renders.
    if (shownIcon_ == choice && shownPanel_ == panel) return;  // the same picture: leave the tray alone
    shownIcon_ = choice;
    shownPanel_ = panel;
    QIcon icon;
    // Renders at scales 1 and 2, so Qt can pick the sharper pixmap on high-density panels.
    for (qreal scale : {1.0, 2.0}) icon.addPixmap(QPixmap::fromImage(choice.render(panel, scale)));
    statusItem_->setIcon(icon);
}

// ---- the popover --------------------------------------------------------------------------

void MenuBarController::handleMenuPopoverRequest(bool requested) {
    if (!requested) return;
    showPopover();
    // Clearing the flag on a later turn lets the same request be made again; the change to false
    // it triggers returns at the first line.
    later(this, [this] { appState_.setShowingMenuPopover(false); });
}

void MenuBarController::showPopover() {
    // Unlike togglePopover, this leaves an already visible popover as it is.
    if (isPreparingForTermination_ || popover_->isVisible()) return;
    presentPopover(std::nullopt);
}

void MenuBarController::togglePopover(std::optional<QPoint> clickPosition) {
    if (isPreparingForTermination_) return;
    if (popover_->isVisible()) {
        popover_->close();
        return;
    }
    // The click that closed the popup from outside lands here as well.
    if (popover_->closedWithin(reopenGuardMs)) return;
    presentPopover(clickPosition);
}

void MenuBarController::presentPopover(std::optional<QPoint> clickPosition) {
    appState_.refreshTodaySummaryIfNeeded();
    // Every opening starts from a fresh page.
    popover_->setContent(new menu::MenuBarMenuView(*popoverEnvironment_));

    // An anchored popup is placed at the tray icon; otherwise a plain window is placed with an
    // empty icon rectangle and no click point.
    const bool anchored = trayAvailable() && !fallbackShown_;
    popover_->setMode(anchored ? PopoverWindow::Mode::popup : PopoverWindow::Mode::window);
    const QRect icon = anchored ? statusItem_->geometry() : QRect();
    QScreen* screen = nullptr;
    // The screen comes from the icon's centre, then from the click, then from the primary screen;
    // with no screen at all, the window keeps its last position.
    if (icon.isValid() && !icon.isEmpty()) screen = QGuiApplication::screenAt(icon.center());
    if (!screen && clickPosition) screen = QGuiApplication::screenAt(*clickPosition);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (screen) {
        popover_->move(PopoverPlacement::topLeft(popover_->size(), icon, anchored ? clickPosition : std::nullopt,
                                                 screen->geometry(), screen->availableGeometry()));
    }
    activation::applyPendingToken(popover_);
    popover_->show();
    popover_->raise();
    popover_->activateWindow();
}

void MenuBarController::handleReopen() {
    if (isPreparingForTermination_) return;
    // The coordinator brings back a visible app window if there is one; only otherwise does the
    // popover open.
    if (AppWindowCoordinator::shared().reopenVisibleWindow(appState_.settingsService().settings())) return;
    showPopover();
}

void MenuBarController::prepareForTermination() {
    // Set first, so notices and popovers requested during teardown are refused.
    isPreparingForTermination_ = true;
    popover_->hide();
    dismissMonitoringSuspendedNotice();
}

// ---- windows ------------------------------------------------------------------------------

void MenuBarController::openSettingsWindow() {
    // Settings open in the detail window, at its settings destination.
    appState_.setDetailWindowDestination(DetailWindowDestination::settings);
    openDetailWindow();
    later(this, [this] { appState_.setShowingSettings(false); });
}

void MenuBarController::openDetailWindow() {
    if (!detailWindow_) {
        // Created once and kept for reuse; closing only clears the showingPopover flag.
        detailWindow_ = new DetailWindow(makeDetailWindowContent(appState_));
        QPointer<MenuBarController> self(this);
        detailWindow_->setOnClose([self] {
            if (self) self->appState_.setShowingPopover(false);
        });
        AppWindowCoordinator::shared().registerWindow(detailWindow_);
    }
    detailWindow_->enforceMinimumSize();
    AppWindowCoordinator::shared().present(detailWindow_, appState_.settingsService().settings());
    later(this, [this] { appState_.setShowingPopover(false); });
}

void MenuBarController::openCalibrationWindow() {
    if (popover_->isVisible()) popover_->close();
    // A calibration window that is still visible is only presented again, so its flow keeps its
    // progress.
    if (!calibrationWindow_ || !calibrationWindow_->isVisible()) {
        // A closed window is replaced, so its flow starts from the beginning.
        if (calibrationWindow_) calibrationWindow_->deleteLater();
        calibrationWindow_ = new CalibrationWindow(makeCalibrationWindowContent(appState_));
        QPointer<MenuBarController> self(this);
        calibrationWindow_->setOnClose([self] {
            if (self) self->appState_.setShowingCalibration(false);
        });
        AppWindowCoordinator::shared().registerWindow(calibrationWindow_);
    }
    AppWindowCoordinator::shared().present(calibrationWindow_, appState_.settingsService().settings());
    later(this, [this] { appState_.setShowingCalibration(false); });
}

// ---- notices ------------------------------------------------------------------------------

void MenuBarController::showMonitoringSuspendedNotice(const SessionState& state) {
    if (isPreparingForTermination_) return;
    if (state.kind != SessionState::Kind::monitoringSuspended) {
        dismissNoticeForState(state.kind);
        return;
    }
    // The popover is closed before the suspended notice appears.
    if (popover_->isVisible()) popover_->close();
    notices_->showSuspended(state);
}

void MenuBarController::showSessionStatusNotice(const QString& title, const QString& detail,
                                                std::optional<double> dismissAfterSeconds) {
    if (isPreparingForTermination_) return;
    notices_->show(title, detail, dismissAfterSeconds);
}

void MenuBarController::dismissMonitoringSuspendedNotice() { notices_->dismiss(); }

}  // namespace alignetta
