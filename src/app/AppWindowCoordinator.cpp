/*
 * Keeps weak pointers to the registered windows and applies the current taskbar choice to each
 * one. This happens when a window joins and again whenever the choice changes. Presenting
 * registers a window, may redraw the dynamic icon, then restores, shows, raises and activates it.
 * Reopen picks one of the registered windows and goes through the same present path. One
 * function-local instance holds this state.
 */
#include "app/AppWindowCoordinator.h"

#include "app/ActivationToken.h"

#include "app/DynamicAppIcon.h"
#include "app/TaskbarVisibility.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace alignetta {

AppWindowCoordinator& AppWindowCoordinator::shared() {
    // Built on first use and kept until the process exits.
    static AppWindowCoordinator coordinator;
    return coordinator;
}

void AppWindowCoordinator::registerWindow(QWidget* window) {
    if (!window) return;
    // Destroyed windows are pruned on every registration, so the list does not keep growing with
    // dead entries.
    std::erase_if(windows_, [](const QPointer<QWidget>& w) { return w.isNull(); });
    const bool known = std::any_of(windows_.begin(), windows_.end(), [&](const auto& w) { return w == window; });
    if (!known) windows_.emplace_back(window);
    // With delete-on-close off, closing only hides the window, so the same widget can be presented
    // again later.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // A window registered after updateDockVisibility still gets the current choice.
    TaskbarVisibility::setShownInTaskbar(window, showInDock_);
}

void AppWindowCoordinator::present(QWidget* window, const std::optional<UserSettings>& settings) {
    if (!window) return;
    registerWindow(window);
    if (settings) DynamicAppIcon::apply(*settings);
    raise(window);
}

void AppWindowCoordinator::raise(QWidget* window) {
    activation::applyPendingToken(window);
    // A minimised window is restored first; show alone would leave it minimised.
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

void AppWindowCoordinator::updateDockVisibility(bool showInDock) {
    showInDock_ = showInDock;
    for (QWidget* window : managedWindows()) TaskbarVisibility::setShownInTaskbar(window, showInDock);
}

bool AppWindowCoordinator::reopenVisibleWindow(const std::optional<UserSettings>& settings) {
    const auto windows = managedWindows();
    // A hidden or minimised window never qualifies, even when it is the active one.
    auto usable = [](QWidget* w) { return w->isVisible() && !w->isMinimized(); };
    QWidget* chosen = nullptr;
    // The active window wins only if it is registered and usable. Example: if the active window is
    // a hidden detail window and a calibration window is visible, the calibration window is
    // chosen.
    if (QWidget* active = QApplication::activeWindow();
        active && std::find(windows.begin(), windows.end(), active) != windows.end() && usable(active)) {
        chosen = active;
    } else if (auto it = std::find_if(windows.begin(), windows.end(), usable); it != windows.end()) {
        chosen = *it;
    }
    if (!chosen) return false;
    present(chosen, settings);
    return true;
}

std::vector<QWidget*> AppWindowCoordinator::managedWindows() const {
    std::vector<QWidget*> result;
    for (const auto& window : windows_) {
        if (window) result.push_back(window.data());
    }
    return result;
}

}  // namespace alignetta
