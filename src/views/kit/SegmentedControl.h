#pragma once

#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace alignetta::kit {

// A row of segments in one rounded track (the picker of a few exclusive
// choices). Each segment is as wide as its title plus 12 on each side; the
// space left over (or missing) is shared equally. The chosen segment sits on
// a lighter plate.
//
// setCurrentIndex shows a value and emits nothing, so owners can reflect
// stored settings without saving them again; -1 shows no segment chosen (a
// stored value that no segment stands for). A user's choice (click, or the
// arrow keys while focused) emits `activated` every time, also for the
// segment already chosen, and then `currentIndexChanged` only when the
// choice changed.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kHeight = 24;
    static constexpr qreal kCornerRadius = 6;
    static constexpr qreal kSegmentPadding = 12;
    static constexpr qreal kPlateInset = 2;

    explicit SegmentedControl(const QStringList& titles, QWidget* parent = nullptr);

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);
    int count() const { return int(titles_.size()); }

    // The segments' frames across a control `width` wide.
    static std::vector<QRectF> segmentRects(const QStringList& titles, qreal width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void activated(int index);
    void currentIndexChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void choose(int index);

    QStringList titles_;
    int current_ = 0;
};

}  // namespace alignetta::kit
