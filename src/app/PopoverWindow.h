#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

namespace alignetta {

// The popover's window: a frameless popup that closes on a click outside it
// or on Escape, or, when the desktop has no tray to anchor it to, a small
// ordinary window. Its content is replaced at every opening.
class PopoverWindow : public QWidget {
    Q_OBJECT
public:
    enum class Mode { popup, window };

    PopoverWindow();

    void setMode(Mode mode);
    Mode mode() const { return mode_; }

    // Takes ownership of `content`, which fixes the window's size.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // Whether the popup closed within the last `ms` milliseconds: a click on
    // the tray icon both closes the popup (as a click outside it) and then
    // arrives as an activation, which must not open it again.
    bool closedWithin(int ms) const;

signals:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    Mode mode_ = Mode::popup;
    QWidget* content_ = nullptr;
    QElapsedTimer sinceClose_;
};

}  // namespace alignetta
