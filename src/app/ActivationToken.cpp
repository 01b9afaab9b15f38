/*
 * Keeps one desktop activation token in file-level state and hands it to the next window brought
 * up. On an X11 connection it becomes the window's startup-id property; without one it goes into
 * the environment variable that Qt's activation request reads.
 */
#include "app/ActivationToken.h"

#include "app/X11Support.h"

#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <utility>

namespace alignetta::activation {

namespace {
QByteArray pending;
}  // namespace

void setPendingToken(const QByteArray& token) { pending = token; }

QByteArray pendingToken() { return pending; }

void applyPendingToken(QWidget* window) {
    if (pending.isEmpty() || !window) return;
    // The pending token is cleared before use, so it is spent once even when the X atoms cannot be
    // found.
    const QByteArray token = std::exchange(pending, QByteArray());
    if (xcb_connection_t* connection = x11::connection()) {
        // Forces the native window to exist, so that windowHandle() returns a window.
        window->winId();
        const auto xid = xcb_window_t(window->windowHandle()->winId());
        const xcb_atom_t startupId = x11::atom(connection, "_NET_STARTUP_ID");
        const xcb_atom_t utf8 = x11::atom(connection, "UTF8_STRING");
        if (startupId != XCB_ATOM_NONE && utf8 != XCB_ATOM_NONE) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xid, startupId, utf8, 8, uint32_t(token.size()),
                                token.constData());
            xcb_flush(connection);
        }
        return;
    }
    qputenv("XDG_ACTIVATION_TOKEN", token);
}

}  // namespace alignetta::activation
