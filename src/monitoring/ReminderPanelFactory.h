#pragma once

#include "model/Enumerations.h"
#include "monitoring/ReminderToastState.h"

#include <QString>

#include <functional>
#include <memory>

namespace alignetta {

// A floating panel that shows a reminder or the recalibration prompt: a card
// near the top of the main screen (`popup`) or a pill growing out of a camera
// notch (`notch`). Main thread only. Closing does not free the panel; whoever
// holds the last reference does.
class OverlayPanel {
public:
    enum class Form { popup, notch };

    virtual ~OverlayPanel() = default;

    virtual Form form() const = 0;
    // Brings the panel to the front without taking the keyboard focus; a
    // notch panel then expands.
    virtual void show() = 0;
    // Notch panels: starts the collapse into the notch and runs `completion`
    // on the main queue once it is over (0.24 s later). Popup panels run the
    // completion at once.
    virtual void collapse(std::function<void()> completion) = 0;
    // Closes the panel at once.
    virtual void dismiss() = 0;
};

using OverlayPanelPtr = std::shared_ptr<OverlayPanel>;

// Closes a panel the way every caller does: a notch panel collapses first and
// closes when the collapse is over (kept alive until then), any other panel
// closes at once.
void closeOverlayPanel(const OverlayPanelPtr& panel);

// What a reminder panel shows. `dismiss` is the card's dismiss action.
struct ReminderPanelRequest {
    ReminderPresentationStyle style;
    std::shared_ptr<ReminderToastState> toastState;
    ReminderColorPalette palette;
    QString customHex;
    QString customHexSecondary;
    std::function<void()> dismiss;
};

// What the recalibration prompt shows: its palette and the length of its
// countdown in seconds.
struct MiniRecalibrationPanelRequest {
    ReminderPresentationStyle style;
    ReminderColorPalette palette;
    QString customHex;
    QString customHexSecondary;
    double durationSeconds = 3.0;
};

// Builds the reminder and prompt panels. The `notch` style gives a notch
// panel on the screen that has a camera notch; the `popup` style, or no such
// screen, gives the floating card. Main thread only.
class ReminderPanelFactory {
public:
    virtual ~ReminderPanelFactory() = default;

    virtual OverlayPanelPtr makeReminderPanel(const ReminderPanelRequest& request) = 0;
    virtual OverlayPanelPtr makeMiniRecalibrationPanel(const MiniRecalibrationPanelRequest& request) = 0;
};

}  // namespace alignetta
