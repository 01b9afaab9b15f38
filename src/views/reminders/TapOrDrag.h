#pragma once

#include <QPoint>

#include <functional>

class QMouseEvent;
class QWidget;

namespace alignetta {

// Tells a click from a drag on a card: once the pointer has moved further
// than the platform's drag distance with the button held, the gesture is a
// drag (the card's window follows the pointer when it is movable) and the
// release is not a click. Feed it the widget's mouse events.
class TapOrDrag {
public:
    // `movesWindow`: whether a drag moves the widget's top-level window.
    explicit TapOrDrag(bool movesWindow) : movesWindow_(movesWindow) {}

    void press(QWidget* widget, const QMouseEvent& event);
    void move(QWidget* widget, const QMouseEvent& event);
    // True when the gesture ended as a click (pressed and released without
    // dragging), at the release position.
    bool release(const QMouseEvent& event);

private:
    bool movesWindow_;
    bool pressed_ = false;
    bool dragging_ = false;
    QPoint pressGlobal_;
    QPoint windowStart_;
};

}  // namespace alignetta
