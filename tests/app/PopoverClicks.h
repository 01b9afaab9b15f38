#pragma once

// Where the popover's buttons are, from the same page laid out in the test
// (the fonts are the same on both displays), and a click on the tray icon
// that opens it, for the tests that drive the real application.

#include "RunningApplication.h"
#include "VirtualDesktop.h"
#include "views/menu/MenuBarMenuView.h"
#include "views/menu/MenuControls.h"
#include "../views/menu/FakePopoverEnvironment.h"

#include <QAbstractButton>

#include <optional>
#include <vector>

namespace alignetta::test {

inline constexpr QSize popoverSize(280, 360);

// A launch on a machine busy with other tests can take long; a passing run
// does not wait for this.
inline constexpr int launchTimeoutMs = 60000;

// The tray's frame once the icon has docked in it (the tray grows to hold it).
inline std::optional<QRect> waitForTrayIcon(const VirtualDesktop& desktop) {
    std::optional<QRect> tray;
    const bool docked = waitFor([&] {
        tray = desktop.trayGeometry();
        return tray && tray->width() >= 16;
    }, launchTimeoutMs);
    return docked ? tray : std::nullopt;
}

// Where the Start/Stop button sits inside the popover.
inline QPoint startButtonOffset(SessionState::Kind state) {
    FakePopoverEnvironment environment;
    environment.state = state;
    if (state == SessionState::Kind::active) environment.sample = PostureSample{};
    menu::MenuBarMenuView view(environment);
    view.adjustSize();
    view.grab();  // lays the page out
    auto* button = view.findChild<kit::PlateButton*>(QStringLiteral("startStop"));
    return button->mapTo(&view, button->rect().center());
}

// Clicks the icon until the popover shows: a click that lands while the tray
// is still embedding the icon goes nowhere.
inline std::vector<QRect> openPopover(const VirtualDesktop& desktop, QPoint icon) {
    std::vector<QRect> popovers;
    for (int attempt = 0; attempt < 4 && popovers.empty(); ++attempt) {
        desktop.click(icon);
        waitFor([&] { return !(popovers = desktop.mappedWindows(popoverSize)).empty(); }, 6000);
    }
    return popovers;
}

// Where a navigation row sits; a running session with samples shows more
// rows above it.
inline QPoint navigationOffset(const char* title, SessionState::Kind state = SessionState::Kind::idle) {
    FakePopoverEnvironment environment;
    environment.state = state;
    if (state == SessionState::Kind::active) environment.sample = PostureSample{};
    menu::MenuBarMenuView view(environment);
    view.adjustSize();
    view.grab();
    auto* button = view.findChild<QAbstractButton*>(QString::fromLatin1(title));
    return button->mapTo(&view, QPoint(20, button->height() / 2));
}

}  // namespace alignetta::test
