#pragma once

#include "app/AppWindows.h"
#include "app/StatusIconChoice.h"
#include "appstate/AppState.h"
#include "platform/Cancellable.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QSystemTrayIcon;
class QTimer;

namespace alignetta {

class DesktopColorScheme;
class PopoverWindow;
class ScreenProvider;
class SessionNoticePresenter;
namespace menu {
class MenuPopoverEnvironment;
}

// Everything the user sees starts from the tray icon: this controller owns
// the icon and the popover under it, opens the detail window (also on its
// settings page) and the calibration window when the application state asks
// for them, keeps the icon in step with the session state, the latest sample
// and the settings, and passes session-state changes on to the session
// notices. Created once by the application delegate after the application
// state; lives until the process ends. Main thread only.
//
// The popover is a frameless popup placed next to the icon on whichever
// screen edge the tray sits (PopoverPlacement). A desktop without a tray host
// gets the popover as a small window instead: at launch the controller waits
// a few seconds for a tray to appear (at login the panel often starts after
// the app) and then opens that window once; a reopen opens it again.
//
// Every binding is delivered on a later turn of the main loop, the current
// values included, and does nothing once the controller is gone. The
// request flags of the application state are one-shot: the controller acts
// on true and sets the flag back to false on a later turn.
class MenuBarController : public QObject {
    Q_OBJECT
public:
    struct Options {
        // How long to wait for a tray host before the popover falls back to a
        // window; zero opens the fallback window at once.
        std::chrono::milliseconds trayWait{5000};
        // Tells whether a tray host exists; default QSystemTrayIcon's answer.
        std::function<bool()> trayAvailable;
        // The screens the notices are placed on; the process-wide ones when empty.
        std::shared_ptr<const ScreenProvider> screens;
        // The desktop's colour scheme, for the untinted figure; the settings
        // portal's when empty.
        std::shared_ptr<DesktopColorScheme> colorScheme;
    };

    explicit MenuBarController(AppState& appState);
    MenuBarController(AppState& appState, Options options);
    ~MenuBarController() override;

    // Shows the popover unless terminating or already shown (launch request,
    // reopen, menu-popover request).
    void showPopover();
    // A second launch or another reopen request: brings back a visible
    // window, else shows the popover.
    void handleReopen();
    // Before the quit question: closes the popover and the notice and keeps
    // both closed until setPreparingForTermination(false) (the quit was
    // cancelled).
    void prepareForTermination();
    void setPreparingForTermination(bool preparing) { isPreparingForTermination_ = preparing; }
    bool isPreparingForTermination() const { return isPreparingForTermination_; }

    void openSettingsWindow();
    void openDetailWindow();
    void openCalibrationWindow();

    // Draws the tray icon for a state with the current sample and settings.
    void updateStatusItemIcon(SessionState::Kind state);

    // The session notices (a card near the top of the screen, or a pill
    // under a camera notch).
    void showMonitoringSuspendedNotice(const SessionState& state);
    void showSessionStatusNotice(const QString& title, const QString& detail, std::optional<double> dismissAfterSeconds);
    void dismissMonitoringSuspendedNotice();

    // For tests and the fallback path.
    QSystemTrayIcon* statusItem() const { return statusItem_; }
    PopoverWindow* popover() const { return popover_; }
    DetailWindow* detailWindow() const { return detailWindow_; }
    CalibrationWindow* calibrationWindow() const { return calibrationWindow_; }
    const std::optional<StatusIconChoice>& statusIcon() const { return shownIcon_; }
    PanelShade statusIconPanel() const { return shownPanel_; }
    SessionNoticePresenter& notices() const { return *notices_; }

    // How soon after the popup closed an activation counts as the same click.
    static constexpr int reopenGuardMs = 250;

private:
    void setUpStatusItem();
    void setUpPopover();
    void bindAppState();
    void handleSessionStateChange(const SessionState& state);
    void dismissNoticeForState(SessionState::Kind state);
    void refreshStatusItemIcon();
    void handleMenuPopoverRequest(bool requested);
    void togglePopover(std::optional<QPoint> clickPosition);
    void presentPopover(std::optional<QPoint> clickPosition);
    void checkForTrayHost();
    bool trayAvailable() const;

    AppState& appState_;
    Options options_;
    QSystemTrayIcon* statusItem_ = nullptr;
    PopoverWindow* popover_ = nullptr;
    std::unique_ptr<menu::MenuPopoverEnvironment> popoverEnvironment_;
    QPointer<CalibrationWindow> calibrationWindow_;
    DetailWindow* detailWindow_ = nullptr;
    std::unique_ptr<SessionNoticePresenter> notices_;
    std::optional<StatusIconChoice> shownIcon_;
    PanelShade shownPanel_ = PanelShade::unknown;
    CancellableSet cancellables_;
    bool isPreparingForTermination_ = false;
    QTimer* trayWaitTimer_ = nullptr;
    bool fallbackShown_ = false;
};

}  // namespace alignetta
