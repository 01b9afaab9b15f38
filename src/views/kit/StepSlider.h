#pragma once

#include <QWidget>

namespace alignetta::kit {

// A horizontal slider over a range in fixed steps: a thin track, the part
// before the knob in the accent colour, and a round white knob. A drag, a
// click on the track or the arrow keys move it to the nearest step and emit
// `valueDragged` once per new step; setValue shows a value (also one off the
// steps) and emits nothing.
class StepSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kTrackHeight = 4;
    static constexpr qreal kKnobDiameter = 18;
    static constexpr qreal kHeight = 22;

    StepSlider(double minimum, double maximum, double step, QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);
    // The step nearest to `value`, within the range.
    double snapped(double value) const;
    // What a drag to the widget x coordinate `x` does.
    void dragTo(qreal x);
    // The knob's centre x for a value.
    qreal knobCentre(double value) const;

    QSize sizeHint() const override { return {160, int(kHeight)}; }
    QSize minimumSizeHint() const override { return {60, int(kHeight)}; }

signals:
    void valueDragged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void moveTo(double value);

    double minimum_;
    double maximum_;
    double step_;
    double value_;
};

}  // namespace alignetta::kit
