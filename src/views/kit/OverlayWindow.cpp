/*
 * Builds the floating overlay window: a frameless top-level tool window that owns one content
 * widget and keeps it at the window's size. orderFront creates the native window first, then sets
 * the X11 state and desktop properties, applies the shape, and shows and raises the window. The
 * stored shape is applied in one of two ways. Without a compositing manager it becomes a Qt mask
 * that cuts the window to the shape. Otherwise, on X11, it becomes the input shape so clicks
 * outside it pass through. A shape set before the native window exists is kept and applied later
 * by orderFront.
 */
#include "views/kit/OverlayWindow.h"

#include <QGuiApplication>
#include <QRegion>
#include <QResizeEvent>

#ifdef ALIGNETTA_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <vector>
#endif

namespace alignetta::kit {

namespace {

#ifdef ALIGNETTA_HAVE_XCB
xcb_connection_t* x11Connection() {
    // Null off X11, which makes every caller fall back to plain Qt behaviour.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(qstrlen(name)), name);
    // Blocks for the reply; a failed request yields XCB_ATOM_NONE, and the reply xcb allocates
    // must be freed.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    free(reply);
    return atom;
}

int defaultScreenNumber() {
    // DISPLAY is ":N" or ":N.S"; S is the screen, 0 when absent.
    const QByteArray display = qgetenv("DISPLAY");
    const int dot = display.lastIndexOf('.');
    const int colon = display.lastIndexOf(':');
    // ":0.1" gives 1; "localhost:0" and "host.name:0" give 0 because no dot follows the colon.
    return dot > colon ? display.mid(dot + 1).toInt() : 0;
}
#endif

// The path as a region at device pixels, for window shapes.
QRegion regionOf(const QPainterPath& path, qreal scale) {
    QRegion region;
    // toFillPolygons splits the path into closed polygons; each is scaled, rounded to integer
    // points and united into the region.
    for (const QPolygonF& polygon : path.toFillPolygons()) {
        QPolygonF scaled;
        for (const QPointF& point : polygon) scaled << point * scale;
        region += QRegion(scaled.toPolygon());
    }
    return region;
}

}  // namespace

// WindowTransparentForInput is added only when ignoresMouse; otherwise Qt::Widget contributes no
// extra flag bits.
OverlayWindow::OverlayWindow(QWidget* content, bool ignoresMouse)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint | (ignoresMouse ? Qt::WindowTransparentForInput : Qt::Widget)),
      content_(content),
      ignoresMouse_(ignoresMouse) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setFocusPolicy(Qt::NoFocus);
    if (ignoresMouse) setAttribute(Qt::WA_TransparentForMouseEvents);
    // Reparenting makes the window own content; content_ is a QPointer, so resizeEvent tolerates
    // the content being deleted.
    content->setParent(this);
    content->move(0, 0);
    resize(content->size());
}

void OverlayWindow::setShape(const QPainterPath& shape) {
    shape_ = shape;
    applyShape();
}

void OverlayWindow::resizeEvent(QResizeEvent* event) {
    // The content always follows the window's size.
    if (content_) content_->resize(event->size());
}

void OverlayWindow::orderFront() {
    winId();  // the native window must exist before its hints are set
    // The hints go on before show() because the window manager reads them when the window is
    // mapped.
    applyWindowManagerHints();
    applyShape();
    show();
    raise();
}

bool OverlayWindow::hasCompositingManager() {
#ifdef ALIGNETTA_HAVE_XCB
    xcb_connection_t* connection = x11Connection();
    // With no X11 connection the display counts as composited, so applyShape takes the input-shape
    // path, which then returns for lack of a connection.
    if (!connection) return true;
    // The compositor owns the selection _NET_WM_CM_S followed by the screen number, for example
    // _NET_WM_CM_S0 on screen 0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(defaultScreenNumber());
    const xcb_atom_t selection = internAtom(connection, name.constData());
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    return owned;
#else
    return true;
#endif
}

void OverlayWindow::applyShape() {
    // Nothing to do without a shape, or before the native window exists; orderFront calls this
    // again once it does.
    if (shape_.isEmpty() || !testAttribute(Qt::WA_WState_Created)) return;
    if (!hasCompositingManager()) {
        // Cut the window to the card: no translucent margin to paint black.
        setMask(regionOf(shape_, 1.0));
        return;
    }
#ifdef ALIGNETTA_HAVE_XCB
    xcb_connection_t* connection = x11Connection();
    // A window that ignores the mouse already lets every click through, so no input shape is set.
    if (!connection || ignoresMouse_) return;
    // Scaled by the device pixel ratio because X11 rectangles are in device pixels: at ratio 2 a
    // 100-wide shape covers 200 pixels.
    const QRegion region = regionOf(shape_, devicePixelRatioF());
    std::vector<xcb_rectangle_t> rectangles;
    for (const QRect& rect : region) {
        rectangles.push_back({static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                              static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height())});
    }
    // SO_SET replaces the input shape; the input kind limits where clicks land without changing
    // what is drawn.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         static_cast<xcb_window_t>(winId()), 0, 0, static_cast<uint32_t>(rectangles.size()),
                         rectangles.data());
    xcb_flush(connection);
#endif
}

void OverlayWindow::applyWindowManagerHints() {
#ifdef ALIGNETTA_HAVE_XCB
    xcb_connection_t* connection = x11Connection();
    if (!connection) return;
    const auto window = static_cast<xcb_window_t>(winId());
    // Read by the window manager when the window is mapped; Qt merges its own
    // states into this list instead of replacing it.
    const xcb_atom_t states[] = {
        internAtom(connection, "_NET_WM_STATE_ABOVE"), internAtom(connection, "_NET_WM_STATE_STICKY"),
        internAtom(connection, "_NET_WM_STATE_SKIP_TASKBAR"), internAtom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    // Replaces _NET_WM_STATE with the four 32-bit atoms above.
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_NET_WM_STATE"),
                        XCB_ATOM_ATOM, 32, 4, states);
    // 0xFFFFFFFF on _NET_WM_DESKTOP asks the window manager to show the window on every desktop.
    const uint32_t allDesktops = 0xFFFFFFFF;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, internAtom(connection, "_NET_WM_DESKTOP"),
                        XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    xcb_flush(connection);
#endif
}

}  // namespace alignetta::kit
