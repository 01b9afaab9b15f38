/*
 * One widget switches between popup flags and ordinary-window flags. Its content sits in a
 * zero-margin, fixed-size layout, so the window always takes the content's size. Every hide
 * restarts a timer and emits closed, and closedWithin reads that timer to ignore the tray click
 * that has just closed the popup.
 */
#include "app/PopoverWindow.h"

#include <QKeyEvent>
#include <QVBoxLayout>

namespace alignetta {

namespace {
Qt::WindowFlags flagsFor(PopoverWindow::Mode mode) {
    if (mode == PopoverWindow::Mode::popup) return Qt::Popup | Qt::FramelessWindowHint;
    return Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint;
}
}  // namespace

PopoverWindow::PopoverWindow() : QWidget(nullptr, flagsFor(Mode::popup)) {
    // Closing only hides the window, so the same object is reused at every opening.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QStringLiteral("Alignetta"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void PopoverWindow::setMode(Mode mode) {
    if (mode == mode_) return;
    const bool visible = isVisible();
    mode_ = mode;
    // setWindowFlags hides a visible widget, so the earlier visibility is remembered and restored.
    setWindowFlags(flagsFor(mode));
    if (visible) show();
}

void PopoverWindow::setContent(QWidget* content) {
    if (content_) {
        layout()->removeWidget(content_);
        // The old content is deleted later, not at once, because it may still be handling an
        // event, such as its own button's click.
        content_->deleteLater();
    }
    content_ = content;
    if (content_) {
        content_->setParent(this);
        layout()->addWidget(content_);
        content_->show();
    }
    // Also runs with a null content, leaving an empty window.
    adjustSize();
}

bool PopoverWindow::closedWithin(int ms) const { return sinceClose_.isValid() && sinceClose_.elapsed() < ms; }

void PopoverWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Every hide restarts the timer, whatever its cause: a click outside, Escape, or a
    // programmatic close.
    sinceClose_.start();
    emit closed();
}

void PopoverWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace alignetta
