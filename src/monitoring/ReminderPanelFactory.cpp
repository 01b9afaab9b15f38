#include "monitoring/ReminderPanelFactory.h"

namespace alignetta {

void closeOverlayPanel(const OverlayPanelPtr& panel) {
    if (!panel) return;
    if (panel->form() == OverlayPanel::Form::notch) {
        // The completion holds the panel until the collapse is over.
        panel->collapse([panel] { panel->dismiss(); });
    } else {
        panel->dismiss();
    }
}

}  // namespace alignetta
