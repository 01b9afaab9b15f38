/*
 * Sets and reads the skip-taskbar and skip-pager atoms in the _NET_WM_STATE of a widget's X11
 * window through xcb. setShownInTaskbar rewrites the window's own property list. When the window
 * is visible, it also sends the window manager a state change request through the root window.
 * skipsTaskbar reads the property back. Both use netWmState to read the atom list, and both return
 * quietly when there is no X11 connection.
 */
#include "app/TaskbarVisibility.h"

#include "app/X11Support.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>
#include <vector>

namespace alignetta {

namespace {

using x11::atom;

// long_length counts 32-bit units, so at most 64 atoms are read. A missing reply, or one of
// another format or type, gives an empty list.
std::vector<xcb_atom_t> netWmState(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t stateAtom) {
    auto cookie = xcb_get_property(connection, 0, window, stateAtom, XCB_ATOM_ATOM, 0, 64);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    std::vector<xcb_atom_t> atoms;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        // The value length is in bytes, so dividing by 4 gives the number of atoms.
        atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
    }
    // The reply may be null here, and std::free does nothing with a null pointer.
    std::free(reply);
    return atoms;
}

xcb_window_t rootOf(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // The message goes to the root window of the setup's first screen.
    return xcb_setup_roots_iterator(setup).data->root;
}

}  // namespace

void TaskbarVisibility::setShownInTaskbar(QWidget* window, bool shown) {
    if (!window) return;
    xcb_connection_t* connection = x11::connection();
    if (!connection) return;
    // winId() creates the native window if needed, so windowHandle() below has a window to return.
    window->winId();  // make sure the native window exists
    const auto xid = xcb_window_t(window->windowHandle()->winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const xcb_atom_t skipPager = atom(connection, "_NET_WM_STATE_SKIP_PAGER");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE) return;

    // An unmapped window carries the state itself; the window manager reads it
    // when the window is mapped (Qt keeps atoms it does not manage).
    std::vector<xcb_atom_t> atoms = netWmState(connection, xid, state);
    // Both atoms are removed before they are added back, so repeated calls never hold duplicates.
    // Every other state atom is kept.
    std::erase_if(atoms, [&](xcb_atom_t a) { return a == skipTaskbar || a == skipPager; });
    if (!shown) {
        atoms.push_back(skipTaskbar);
        atoms.push_back(skipPager);
    }
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, xid, state, XCB_ATOM_ATOM, 32,
                        std::uint32_t(atoms.size()), atoms.data());

    // A mapped window asks the window manager, which owns the property then.
    if (window->isVisible()) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xid;
        event.type = state;
        // 0 asks the window manager to remove the listed atoms, and 1 asks it to add them.
        event.data.data32[0] = shown ? 0 : 1;  // _NET_WM_STATE_REMOVE / _ADD
        event.data.data32[1] = skipTaskbar;
        event.data.data32[2] = skipPager;
        event.data.data32[3] = 1;  // from a normal application
        // Sent to the root window with the substructure masks, so the window manager, not the
        // window, receives the request.
        xcb_send_event(connection, 0, rootOf(connection),
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
    // Flushing sends the queued requests at once instead of waiting for Qt's next flush.
    xcb_flush(connection);
}

int TaskbarVisibility::skipsTaskbar(QWidget* window) {
    xcb_connection_t* connection = x11::connection();
    if (!window || !connection || !window->windowHandle()) return -1;
    const auto xid = xcb_window_t(window->windowHandle()->winId());
    const xcb_atom_t skipTaskbar = atom(connection, "_NET_WM_STATE_SKIP_TASKBAR");
    const auto atoms = netWmState(connection, xid, atom(connection, "_NET_WM_STATE"));
    // Only the skip-taskbar atom is checked; skip-pager does not change the answer.
    return std::find(atoms.begin(), atoms.end(), skipTaskbar) != atoms.end() ? 1 : 0;
}

}  // namespace alignetta
