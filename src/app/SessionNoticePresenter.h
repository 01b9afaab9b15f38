#pragma once

#include "app/state/AppState.h"

#include <QPointer>
#include <QString>

#include <optional>

class QTimer;
class QWidget;

namespace alignetta {

// The session notices: one card at a time (the session-paused toast) in an
// overlay panel that floats above other windows without taking the focus,
// where the floating reminder card appears (centred, 60 below the top of the
// main screen). The notch pill form comes with the notices of their own. A new notice
// replaces the current one; the card's dismiss button and the optional
// automatic dismissal close it. Main thread only.
class SessionNoticePresenter {
public:
    explicit SessionNoticePresenter(AppState& appState);
    ~SessionNoticePresenter();

    // "Session paused" with the text of the service's last suspension reason.
    void showSuspended(const SessionState& state);
    void show(const QString& title, const QString& detail, std::optional<double> dismissAfterSeconds);
    void dismiss();

    // The panel shown now, if any.
    QWidget* currentPanel() const { return panel_; }

private:
    AppState& appState_;
    QPointer<QWidget> panel_;
    QTimer* dismissTimer_;
};

}  // namespace alignetta
