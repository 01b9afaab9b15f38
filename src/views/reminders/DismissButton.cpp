/*
 * A round dismiss button in a 22 square: a translucent disc with a ring in the palette's gradient
 * and a cross. It runs its callback on click and accepts presses only inside the disc.
 */
#include "views/reminders/DismissButton.h"

#include "views/kit/Shapes.h"
#include "views/kit/Symbols.h"
#include "views/kit/Theme.h"
#include "views/reminders/ReminderColors.h"

#include <QPainter>
#include <QPainterPath>

namespace alignetta {

namespace {

QRectF discRect(const QWidget& button) {
    const QRectF bounds = button.rect();
    return QRectF(bounds.center().x() - 11, bounds.center().y() - 11, 22, 22);
}

}  // namespace

DismissButton::DismissButton(ReminderColorPalette palette, QString customHex, std::function<void()> onDismiss,
                             QWidget* parent)
    : QAbstractButton(parent), palette_(palette), customHex_(std::move(customHex)) {
    setFixedSize(22, 22);
    setCursor(Qt::ArrowCursor);
    // No focus policy, so clicking the button does not take keyboard focus away from other
    // widgets.
    setFocusPolicy(Qt::NoFocus);
    // An empty callback makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [onDismiss = std::move(onDismiss)] {
        if (onDismiss) onDismiss();
    });
}

void DismissButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF disc = discRect(*this);
    QPainterPath circle;
    circle.addEllipse(disc);
    // The disc's white fill doubles while the button is held down.
    painter.fillPath(circle, kit::white(isDown() ? 0.14 : 0.07));
    const auto ring = ReminderPaletteColors::linearGradient(palette_, customHex_, customHex_, {0, 0.5}, {1, 0.5});
    // Inset by half the line so the 1-wide ring stays inside the 22 square.
    QPainterPath ringPath;
    ringPath.addEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    kit::strokePath(painter, ringPath, ring.brush(disc), 1);
    kit::paintSymbol(painter, kit::Symbol::xmark, QRectF(disc.center().x() - 4.5, disc.center().y() - 4.5, 9, 9),
                     kit::white(0.86));
}

bool DismissButton::hitButton(const QPoint& pos) const {
    // Adding half a pixel tests the pixel's centre. For example, the corner pixel (0, 0) lies
    // (-10.5, -10.5) from the centre: 220.5 > 121, so a press in a corner does not count as a
    // click.
    const QPointF offset = QPointF(pos) + QPointF(0.5, 0.5) - discRect(*this).center();
    return offset.x() * offset.x() + offset.y() * offset.y() <= 11.0 * 11.0;
}

}  // namespace alignetta
