#pragma once

#include "appstate/AppState.h"
#include "views/reminders/SessionStatusPanels.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

namespace alignetta {

class ScreenProvider;

// The session notices, one at a time: a card where the floating reminder
// card appears (centred, 60 below the top of the main screen), or a pill
// under the camera notch when reminders use the notch style and a notched
// screen exists. A new notice replaces the current one; the card's dismiss
// button, a click on the pill and the optional automatic dismissal remove
// it. A pill collapses before it closes; while it does, it is still the
// current notice, and a notice shown meanwhile replaces it at once. Panels
// are held only weakly. Main thread only.
class SessionNoticePresenter : public QObject {
    Q_OBJECT
public:
    // `screens`: where to look for the main and the notched screen; the
    // process-wide provider when empty.
    explicit SessionNoticePresenter(AppState& appState, std::shared_ptr<const ScreenProvider> screens = nullptr);
    ~SessionNoticePresenter() override;

    // "Session paused" with the text of the service's last suspension reason.
    void showSuspended(const SessionState& state);
    void show(const QString& title, const QString& detail, std::optional<double> dismissAfterSeconds);
    void dismiss();

    // The notice shown now, if any.
    SessionStatusPanel* currentPanel() const { return panel_; }
    // Whether the current notice goes away by itself (the wake notice).
    bool currentDismissesItself() const { return panel_ && timedNotice_; }

private:
    AppState& appState_;
    std::shared_ptr<const ScreenProvider> screens_;
    QPointer<SessionStatusPanel> panel_;
    bool timedNotice_ = false;
    QTimer* dismissTimer_;
};

}  // namespace alignetta
