#pragma once

#include <QByteArray>

class QWidget;

namespace alignetta::activation {

// The desktop's permission for the next window we bring up to take the
// focus, handed over by a later launch (its XDG_ACTIVATION_TOKEN or
// DESKTOP_STARTUP_ID). Without it, window managers that prevent focus
// stealing would leave the window behind the one the user is in.
void setPendingToken(const QByteArray& token);
QByteArray pendingToken();

// Marks `window` with the pending token, once, just before it is shown and
// activated: on X11 as its _NET_STARTUP_ID, on Wayland through the
// XDG_ACTIVATION_TOKEN that Qt's activation request reads. Main thread only.
void applyPendingToken(QWidget* window);

}  // namespace alignetta::activation
