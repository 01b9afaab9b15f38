#pragma once

#include "model/Enumerations.h"

#include <QAbstractButton>

#include <functional>

namespace alignetta {

// The round close button of the paused-session toast: a 22 × 22 disc with a
// palette-gradient ring and an "xmark". Only the disc takes clicks; each
// click calls the dismiss action once. With the `custom` palette the ring
// runs from `customHex` lightened to `customHex` darkened (the one colour
// stands for both custom colours).
class DismissButton final : public QAbstractButton {
public:
    DismissButton(ReminderColorPalette palette, QString customHex, std::function<void()> onDismiss,
                  QWidget* parent = nullptr);

    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    ReminderColorPalette palette_;
    QString customHex_;
};

}  // namespace alignetta
