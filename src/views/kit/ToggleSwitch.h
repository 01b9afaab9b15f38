#pragma once

#include <QAbstractButton>
#include <QRectF>
#include <QVariantAnimation>

namespace alignetta::kit {

// An on/off switch: a capsule track (accent when on, white at 0.16 when
// off) with a white knob that slides across in 0.15 s. With a text, the text
// stands at the leading edge in the body style and the switch at the
// trailing edge, the whole row clickable.
//
// A user's change emits `clicked(bool)` (and `toggled`); setChecked emits
// only `toggled`, so owners that store a value on change listen to clicked.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal kTrackWidth = 34;
    static constexpr qreal kTrackHeight = 20;
    static constexpr qreal kKnobInset = 2;
    static constexpr qreal kTextGap = 12;

    explicit ToggleSwitch(const QString& text = QString(), QWidget* parent = nullptr);

    // The track's frame in a widget of this size, and the knob's frame at a
    // position from 0 (off) to 1 (on).
    static QRectF trackRect(const QSizeF& size);
    static QRectF knobRect(const QRectF& track, qreal position);
    // 0 or 1 once any slide has finished.
    qreal knobPosition() const { return position_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    void slideTo(bool on);

    qreal position_ = 0;
    QVariantAnimation slide_;
};

}  // namespace alignetta::kit
