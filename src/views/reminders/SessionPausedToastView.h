#pragma once

#include "model/Enumerations.h"
#include "views/reminders/TapOrDrag.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace alignetta {

class GlowCardContainer;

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

// The text of a session notice's card: the title in large rounded type and the
// detail text below it, wrapping as far as it needs. The popover's
// paused-session page shows its reason in the same column.
QWidget* sessionNoticeTextColumn(const QString& title, qreal titleSize, const QString& detail, qreal detailSize);

}  // namespace alignetta
