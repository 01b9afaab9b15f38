/*
 * Implements the colour well: a label and a swatch painted side by side. A left click released on
 * the swatch, or Space, Return or Enter, opens a colour dialog that does not block the caller. The
 * dialog is held through a guarded pointer, so asking again while it is open only brings it
 * forward. Its colorSelected signal runs pick, which ignores invalid colours, shows the colour
 * through setColor and then emits colorPicked. The swatch rim is brighter while the dialog exists,
 * so opening and destroying the dialog each trigger a repaint.
 */
#include "views/kit/ColorWell.h"

#include "views/kit/FocusRing.h"
#include "views/kit/Shapes.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"

#include <QColorDialog>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace alignetta::kit {

ColorWell::ColorWell(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ColorWell::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    update();
}

void ColorWell::pick(const QColor& color) {
    if (!color.isValid()) return;
    setColor(color);
    emit colorPicked(color);
}

QRectF ColorWell::wellRect() const {
    // Right-aligned and vertically centred: in a 200×30 widget the well spans x 156 to 200 and y 3
    // to 27.
    return QRectF(width() - kWellWidth, (height() - kWellHeight) / 2, kWellWidth, kWellHeight);
}

QSize ColorWell::sizeHint() const {
    const QFontMetricsF metrics(kit::font(TextStyle::body));
    // Label advance plus a 16-point gap plus the well; a 60.3-wide label gives ceil(60.3 + 16 +
    // 44) = 121, and the height 26 leaves a point above and below the 24-point well.
    return {int(std::ceil(metrics.horizontalAdvance(label_) + 16 + kWellWidth)), int(kWellHeight) + 2};
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF well = wellRect();
    // The label gets everything left of the well minus a 12-point gap.
    drawFittedLine(painter, QRectF(0, 0, well.left() - 12, height()), label_, kit::font(TextStyle::body), colors::label,
                   0.85);
    // The half-point inset puts the 1-point rim on pixel centres so it draws crisp.
    const QRectF frame = well.adjusted(0.5, 0.5, -0.5, -0.5);
    fillRoundedRect(painter, frame, kCornerRadius, white(0.10));
    const QRectF swatch = frame.adjusted(3, 3, -3, -3);
    // Rebuilt from red, green and blue only, so any alpha in color_ is dropped and the swatch is
    // opaque.
    fillRoundedRect(painter, swatch, kCornerRadius - 2, QColor(color_.red(), color_.green(), color_.blue()));
    // The rim brightens from 0.18 to 0.6 while the dialog exists.
    strokeRoundedRect(painter, frame, kCornerRadius, white(dialog_ ? 0.6 : 0.18), 1);
    if (showsFocusRing(*this)) strokeRoundedRect(painter, frame.adjusted(-1, -1, 1, 1), kCornerRadius + 1, colors::accent, 1.5);
}

void ColorWell::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release, and only inside the well; clicks on the label do nothing.
    if (event->button() == Qt::LeftButton && wellRect().contains(event->position())) openDialog();
}

void ColorWell::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openDialog();
        return;
    }
    // Other keys go to the base class so they reach the parent instead of being swallowed.
    QWidget::keyPressEvent(event);
}

void ColorWell::openDialog() {
    // A second request while the dialog exists raises it instead of creating another.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        return;
    }
    // Parented to the well and deleted on close; because dialog_ is a QPointer it reads null once
    // the dialog is destroyed, which re-enables creating a new one.
    dialog_ = new QColorDialog(color_, this);
    dialog_->setAttribute(Qt::WA_DeleteOnClose);
    dialog_->setWindowTitle(label_);
    // Without an alpha channel: the stored colours have none.
    dialog_->setOption(QColorDialog::ShowAlphaChannel, false);
    connect(dialog_, &QColorDialog::colorSelected, this, &ColorWell::pick);
    // Repaint after destruction so the rim returns to its closed brightness.
    connect(dialog_, &QObject::destroyed, this, [this] { update(); });
    // open() returns at once; the colour arrives later through colorSelected, which fires only
    // when the dialog is accepted.
    dialog_->open();
    update();
}

}  // namespace alignetta::kit
