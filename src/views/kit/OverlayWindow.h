#pragma once

#include <QPainterPath>
#include <QPointer>
#include <QWidget>

namespace alignetta::kit {

// A floating top-level window for cards that appear over whatever the user
// is doing: frameless, never takes the keyboard focus or activates when
// shown, has no taskbar or pager entry, stays above other windows (full-screen
// ones included, where the window manager allows) and appears on every
// workspace.
//
// The window is transparent around its content so that shadows can spill
// over; setShape() names the part that takes clicks (the transparent rest
// lets them through to the windows below). Without a compositing manager
// translucency cannot work and the margin would paint black, so the window
// is then cut to the shape instead.
//
// On X11 (the platform the app uses) these are the window-manager hints
// _NET_WM_STATE_ABOVE, _STICKY, _SKIP_TASKBAR, _SKIP_PAGER, the desktop
// 0xFFFFFFFF and an input shape. Other platforms get the Qt flags only.
class OverlayWindow final : public QWidget {
public:
    // Takes ownership of `content`, which fills the window.
    OverlayWindow(QWidget* content, bool ignoresMouse);

    void setShape(const QPainterPath& shape);
    QWidget* content() const { return content_; }

    // Shows the window in front without activating it.
    void orderFront();

    // Whether a compositing manager runs on the display (always true off X11).
    static bool hasCompositingManager();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyShape();
    void applyWindowManagerHints();

    QPointer<QWidget> content_;
    QPainterPath shape_;
    bool ignoresMouse_;
};

}  // namespace alignetta::kit
