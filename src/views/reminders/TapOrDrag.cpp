/*
 * Follows one left-button gesture through press, move and release. It keeps the press point and
 * the window's start position, so a drag places the window at the start position plus the
 * pointer's total offset.
 */
#include "views/reminders/TapOrDrag.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace alignetta {

void TapOrDrag::press(QWidget* widget, const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return;
    pressed_ = true;
    dragging_ = false;
    pressGlobal_ = event.globalPosition().toPoint();
    windowStart_ = widget->window()->pos();
}

void TapOrDrag::move(QWidget* widget, const QMouseEvent& event) {
    if (!pressed_ || !(event.buttons() & Qt::LeftButton)) return;
    const QPoint delta = event.globalPosition().toPoint() - pressGlobal_;
    // With a drag distance of 10, a move of (6, 5) has a Manhattan length of 11 and turns the
    // gesture into a drag. It stays a drag until the next press.
    if (!dragging_ && delta.manhattanLength() >= QApplication::startDragDistance()) dragging_ = true;
    if (dragging_ && movesWindow_) widget->window()->move(windowStart_ + delta);
}

bool TapOrDrag::release(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton || !pressed_) return false;
    pressed_ = false;
    return !dragging_;
}

}  // namespace alignetta
