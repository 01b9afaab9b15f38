#pragma once

#include "model/Enumerations.h"
#include "monitoring/ReminderToastState.h"
#include "platform/Scheduler.h"
#include "views/reminders/TapOrDrag.h"

#include <QPainterPath>
#include <QWidget>

#include <functional>
#include <memory>

namespace alignetta::kit {
class RepaintTimeline;
}

namespace alignetta {

// The two cards of a shown reminder. Both draw the same body (headline,
// strain summary or recovery bars, score badge) from a ReminderToastState and
// repaint whenever it changes; while a recovery hold runs they also repaint
// 20 times a second, since the bars move with the clock. One click on the
// card calls the dismiss action, when there is one; a drag is never a click.
//
// Each widget is larger than its card so that the shadows fit; hitArea() is
// the card's clickable shape in widget coordinates (panels use it as their
// input mask).

class ReminderCardView : public QWidget {
public:
    QPainterPath hitArea() const;
    // Movable cards drag their window along.
    void setMovesWindow(bool moves) { gesture_ = TapOrDrag(moves); }

protected:
    ReminderCardView(std::shared_ptr<ReminderToastState> state, std::function<void()> onDismiss,
                     std::shared_ptr<const Clock> clock, QWidget* parent);
    virtual QPainterPath currentHitArea() const = 0;
    void refreshTimeline();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    std::shared_ptr<ReminderToastState> state_;
    std::function<void()> onDismiss_;
    std::shared_ptr<const Clock> clock_;
    kit::RepaintTimeline* timeline_;
    TapOrDrag gesture_{false};
};

// The floating card of the `popup` style: the 317 × 67 body on a dark
// rounded fill with a shadow, a glow in the palette's middle colour and a
// palette-gradient rim.
class ReminderToastView final : public ReminderCardView {
public:
    static constexpr double margin = 44;

    ReminderToastView(std::shared_ptr<ReminderToastState> state, ReminderColorPalette palette, QString customHex,
                      QString customHexSecondary, std::function<void()> onDismiss,
                      std::shared_ptr<const Clock> clock = SystemClock::shared(), QWidget* parent = nullptr);

    QRectF cardRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    QPainterPath currentHitArea() const override;

private:
    ReminderColorPalette palette_;
    QString customHex_;
    QString customHexSecondary_;
};

// The black pill of the `notch` style: a band as tall as the notch over the
// body, square at the top so it reads as part of the notch. It opens with
// the state's presentationProgress: from the cutout's width at 0 to 317 at
// 1, fading in from 0.15. It uses no palette colour.
class NotchReminderView final : public ReminderCardView {
public:
    static constexpr double sideMargin = 40;
    static constexpr double bottomMargin = 40;

    NotchReminderView(std::shared_ptr<ReminderToastState> state, double cutoutWidth, std::function<void()> onDismiss,
                      std::shared_ptr<const Clock> clock = SystemClock::shared(), QWidget* parent = nullptr);

    double notchHeight() const;
    // The pill at full width, in widget coordinates.
    QRectF pillRect() const;
    // The pill as drawn now: scaled horizontally about its centre.
    QRectF visiblePillRect() const;
    double currentOpacity() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    QPainterPath currentHitArea() const override;

private:
    double cutoutWidth_;
};

}  // namespace alignetta
