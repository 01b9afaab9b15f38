#pragma once

#include "views/menu/MenuPopoverEnvironment.h"

#include <QString>

namespace alignetta::menu {

// The action of the Start/Stop button, decided by the state at the moment of
// the click: stop a running session and refresh today's totals, or start
// one. A start without a calibration marks the start as pending and opens
// the first calibration on the live page; the other refusals and a failed
// store write come back as a sentence for the popover (none when a session
// already runs). Returns the sentence, empty when there is nothing to say.
QString toggleSession(MenuPopoverEnvironment& environment);

}  // namespace alignetta::menu
