#pragma once

#include "model/UserSettings.h"

#include <QPointer>

#include <optional>
#include <vector>

class QWidget;

namespace alignetta {

// The one place that registers and presents the application's windows (the
// detail and calibration windows and the debug tooling's) and decides whether
// they have taskbar entries. The tray icon never has one, so with no window
// shown the application has no taskbar entry either way; with `showInDock`
// false the windows skip the taskbar, with true they are normal windows.
// Windows are held weakly: one leaves the set only when it is destroyed.
// Main thread only.
class AppWindowCoordinator {
public:
    static AppWindowCoordinator& shared();

    // Adds the window: a normal window that is kept (hidden) when closed.
    void registerWindow(QWidget* window);

    // Registers the window, applies the taskbar choice, redraws the dynamic
    // icon from `settings` when given, then shows the window, raises it and
    // gives it the focus. Nothing without a window.
    void present(QWidget* window, const std::optional<UserSettings>& settings);

    // Applies the choice to every registered window at once, shown or not.
    void updateDockVisibility(bool showInDock);
    bool showInDock() const { return showInDock_; }

    // Brings back the active registered window, else the first registered one
    // that is visible and not minimised. False when there is none.
    bool reopenVisibleWindow(const std::optional<UserSettings>& settings);

    std::vector<QWidget*> managedWindows() const;

private:
    AppWindowCoordinator() = default;
    static void raise(QWidget* window);

    std::vector<QPointer<QWidget>> windows_;
    bool showInDock_ = true;
};

}  // namespace alignetta
