#pragma once

#include "model/Enumerations.h"
#include "views/reminders/TapOrDrag.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace alignetta {
class GlowCardContainer;
}

namespace alignetta::menu {

class MenuPopoverEnvironment;

// The card of a session notice: the reminder cards' glow card in the user's
// palette with "Alignetta" in its header, the notice's title in large type and
// its detail text below, wrapping as far as it needs. With `onDismiss` the
// header carries a dismiss button that runs it.
class SessionPausedToastView : public QWidget {
    Q_OBJECT
public:
    SessionPausedToastView(ReminderColorPalette palette, const QString& customHex, const QString& customHexSecondary,
                           const QString& title, const QString& detailText, std::function<void()> onDismiss,
                           QWidget* parent = nullptr);

    GlowCardContainer* card() const { return card_; }
    // The card's rectangle inside the view (the view leaves room for shadows).
    QRectF cardRect() const;
    // Whether dragging the card's background moves its window.
    void setMovesWindow(bool moves) { gesture_ = TapOrDrag(moves); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    GlowCardContainer* card_;
    TapOrDrag gesture_{false};
};

// A page for a paused or suspended session with Resume, Stop and Quit. No
// page of the popover places it; it is kept ready for one that does.
class PausedSessionView : public QWidget {
    Q_OBJECT
public:
    explicit PausedSessionView(MenuPopoverEnvironment& environment, QWidget* parent = nullptr);
};

}  // namespace alignetta::menu
