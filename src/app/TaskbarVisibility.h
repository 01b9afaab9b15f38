#pragma once

class QWidget;

namespace alignetta {

// Whether a top-level window has an entry in the taskbar. On X11 this is the
// window manager state _NET_WM_STATE_SKIP_TASKBAR (and _SKIP_PAGER): set on
// the window before it is mapped, and asked of the window manager for a
// mapped one, so a shown window keeps showing while its entry goes or comes.
// Other platforms (offscreen, Wayland without XWayland) have no such state;
// the calls do nothing there.
class TaskbarVisibility {
public:
    TaskbarVisibility() = delete;

    static void setShownInTaskbar(QWidget* window, bool shown);

    // What the X server holds for the window: nullopt-like -1 when unknown
    // (no X11, or the window has no native handle), else 0 or 1.
    static int skipsTaskbar(QWidget* window);
};

}  // namespace alignetta
