#pragma once

#include <xcb/xcb.h>

namespace alignetta::x11 {

// The application's X connection; none off X11 (or before QApplication).
xcb_connection_t* connection();
// The atom of a name, XCB_ATOM_NONE when the server does not answer.
xcb_atom_t atom(xcb_connection_t* connection, const char* name);

}  // namespace alignetta::x11
