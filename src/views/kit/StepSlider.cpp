/*
 * Keeps a value in [minimum, maximum] on a step grid and maps it to and from the knob's x position
 * across the width less one knob diameter. Pointer and key input go through snapped and then
 * moveTo, which emits valueDragged only when the value differs; setValue stores without emitting.
 */
#include "views/kit/StepSlider.h"

#include "views/kit/FocusRing.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace alignetta::kit {

// A maximum below minimum collapses the range to minimum, and a non-positive step becomes 1.
StepSlider::StepSlider(double minimum, double maximum, double step, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(std::max(minimum, maximum)), step_(step > 0 ? step : 1),
      value_(minimum) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void StepSlider::setValue(double value) {
    if (value == value_) return;
    value_ = value;
    update();
}

double StepSlider::snapped(double value) const {
    // Rounds to the nearest grid point counted from minimum, then clamps. Example: range 0–10,
    // step 3: a value of 10 gives 3.33 steps, rounded to 3, so 9; a value of 11 gives 3.67,
    // rounded to 4, so 12, clamped to 10.
    const double steps = std::round((value - minimum_) / step_);
    return std::clamp(minimum_ + steps * step_, minimum_, maximum_);
}

qreal StepSlider::knobCentre(double value) const {
    const qreal travel = width() - kKnobDiameter;
    // An empty range (maximum equal to minimum) puts the knob at the left end.
    const double fraction = maximum_ > minimum_ ? std::clamp((value - minimum_) / (maximum_ - minimum_), 0.0, 1.0) : 0;
    return kKnobDiameter / 2 + travel * fraction;
}

void StepSlider::dragTo(qreal x) {
    // Travel is floored at 1 so that a widget no wider than the knob neither divides by zero nor
    // reverses direction.
    const qreal travel = std::max<qreal>(1, width() - kKnobDiameter);
    const double fraction = std::clamp((x - kKnobDiameter / 2) / travel, 0.0, 1.0);
    moveTo(snapped(minimum_ + fraction * (maximum_ - minimum_)));
}

void StepSlider::moveTo(double value) {
    // The comparison is exact, so a drag that stays within one step emits nothing.
    if (value == value_) return;
    value_ = value;
    update();
    emit valueDragged(value);
}

void StepSlider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal centreY = height() / 2.0;
    // The track reaches 2 px past the knob's travel at each end, and the accent fill runs from its
    // left edge to the knob centre.
    const QRectF track(kKnobDiameter / 2 - 2, centreY - kTrackHeight / 2, width() - kKnobDiameter + 4, kTrackHeight);
    fillCapsule(painter, track, white(0.16));
    const qreal knobX = knobCentre(value_);
    fillCapsule(painter, QRectF(track.left(), track.top(), knobX - track.left(), kTrackHeight),
                isEnabled() ? colors::accent : colors::systemGray);
    const QRectF knob(knobX - kKnobDiameter / 2, centreY - kKnobDiameter / 2, kKnobDiameter, kKnobDiameter);
    QPainterPath knobPath;
    knobPath.addEllipse(knob);
    paintShadow(painter, knobPath, black(0.35), 3, QPointF(0, 1));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE8, 0xE8, 0xEA));
    painter.drawEllipse(knob);
    if (showsFocusRing(*this)) {
        painter.setPen(QPen(colors::accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(knob.adjusted(-1.5, -1.5, 1.5, 1.5));
    }
}

void StepSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragTo(event->position().x());
}

void StepSlider::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) dragTo(event->position().x());
}

void StepSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Down:
        // From an off-grid value given by setValue, this lands on the grid point nearest to value
        // ± step, which need not be a full step away.
        moveTo(snapped(value_ - step_));
        return;
    case Qt::Key_Right:
    case Qt::Key_Up:
        moveTo(snapped(value_ + step_));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

}  // namespace alignetta::kit
