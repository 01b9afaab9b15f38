#pragma once

#include <functional>

namespace alignetta::termination {

// The one way for any part of the application to ask to quit (the tray, the
// detail window's Quit, the popover): the application delegate installs its
// should-terminate path at launch. Without one, the event loop just ends.
void setHandler(std::function<void()> handler);
void request();

}  // namespace alignetta::termination
