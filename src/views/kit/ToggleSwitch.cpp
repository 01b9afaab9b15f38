/*
 * Implements a checkable button drawn as a sliding switch. The toggled signal starts a 150 ms
 * animation whose values set position_, and paintEvent draws the track colour and knob from that
 * position. The static trackRect and knobRect hold the geometry so painting and outside code share
 * it; the label takes whatever width the track and gap leave.
 */
#include "views/kit/ToggleSwitch.h"

#include "views/kit/FocusRing.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace alignetta::kit {

ToggleSwitch::ToggleSwitch(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(text);
    // Without text the switch keeps its fixed size; with text the row may grow horizontally.
    setSizePolicy(text.isEmpty() ? QSizePolicy::Fixed : QSizePolicy::Preferred, QSizePolicy::Fixed);
    slide_.setDuration(150);
    slide_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&slide_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        position_ = value.toReal();
        update();
    });
    // toggled fires for user clicks and for setChecked alike, so the knob follows every change of
    // state.
    connect(this, &QAbstractButton::toggled, this, &ToggleSwitch::slideTo);
}

void ToggleSwitch::slideTo(bool on) {
    slide_.stop();
    const qreal target = on ? 1 : 0;
    // A hidden switch jumps straight to the end position, so it shows already in place when it
    // appears.
    if (!isVisible()) {
        position_ = target;
        update();
        return;
    }
    // Starting from the current position lets a reversal mid-slide continue from where the knob
    // is.
    slide_.setStartValue(position_);
    slide_.setEndValue(target);
    slide_.start();
}

QRectF ToggleSwitch::trackRect(const QSizeF& size) {
    // Pinned to the right edge and centred vertically; example: a 100×30 widget gives
    // (66,5,34,20).
    return QRectF(size.width() - kTrackWidth, (size.height() - kTrackHeight) / 2, kTrackWidth, kTrackHeight);
}

QRectF ToggleSwitch::knobRect(const QRectF& track, qreal position) {
    const qreal diameter = track.height() - 2 * kKnobInset;
    // Example: a 34×20 track gives diameter 16 and travel 14, so at position 0.5 the knob's left
    // is track.left + 2 + 7.
    const qreal travel = track.width() - 2 * kKnobInset - diameter;
    return QRectF(track.left() + kKnobInset + travel * position, track.top() + kKnobInset, diameter, diameter);
}

QSize ToggleSwitch::sizeHint() const {
    qreal width = kTrackWidth;
    qreal height = kTrackHeight;
    if (!text().isEmpty()) {
        const QFontMetricsF metrics(kit::font(TextStyle::body));
        width += metrics.horizontalAdvance(text()) + kTextGap;
        height = std::max(height, metrics.height());
    }
    return QSize(int(std::ceil(width)), int(std::ceil(height)));
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A disabled switch dims the label, track and knob together to 0.45.
    painter.setOpacity(isEnabled() ? 1.0 : 0.45);
    if (!text().isEmpty()) {
        painter.setFont(kit::font(TextStyle::body));
        painter.setPen(colors::label);
        const QRectF textRect(0, 0, width() - kTrackWidth - kTextGap, height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
    }
    const QRectF track = trackRect(size());
    // The track blends from the off colour to the accent as the knob slides.
    const QColor off = white(0.16);
    const QColor on = colors::accent;
    // Linear per channel, alpha included; position 0.5 gives the colour halfway between off and
    // accent.
    const auto mix = [&](float a, float b) { return a + (b - a) * float(position_); };
    const QColor fill = QColor::fromRgbF(mix(off.redF(), on.redF()), mix(off.greenF(), on.greenF()),
                                         mix(off.blueF(), on.blueF()), mix(off.alphaF(), on.alphaF()));
    fillCapsule(painter, track, fill);
    // The ring is a capsule 1 px outside the track on every side.
    if (showsFocusRing(*this)) strokePath(painter, capsulePath(track.adjusted(-1, -1, 1, 1)), withOpacity(on, 0.6), 2);
    const QRectF knob = knobRect(track, position_);
    painter.setPen(Qt::NoPen);
    painter.setBrush(black(0.25));
    // The shadow, 0.5 px lower, is drawn first so the knob covers all but its lower edge.
    painter.drawEllipse(knob.translated(0, 0.5));
    painter.setBrush(Qt::white);
    painter.drawEllipse(knob);
}

}  // namespace alignetta::kit
