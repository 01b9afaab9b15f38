#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <vector>

namespace alignetta::kit {

// A row of capsule-shaped tabs kept at the leading edge, 8 apart. Each tab
// is its 13-point semibold title padded 7 above and below and 16 on each
// side. The selected tab is an accent capsule (0.9) with white text and an
// accent rim (0.25); the others are white at 0.06 with a white rim (0.08)
// and secondary text.
//
// The bar does not change its selection by itself: every click, also on the
// selected tab, emits tabClicked and the owner decides (a click on the
// selected tab often means "back to the start"). The left and right arrow
// keys click the neighbouring tab.
class CapsuleTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kSpacing = 8;
    static constexpr qreal kHorizontalInset = 16;
    static constexpr qreal kVerticalInset = 7;
    static constexpr qreal kTitleSize = 13;

    struct TabLook {
        QColor fill;
        QColor stroke;
        QColor text;
    };

    explicit CapsuleTabBar(const QStringList& titles, QWidget* parent = nullptr);

    int currentIndex() const { return current_; }
    // Shows the tab as selected; emits nothing.
    void setCurrentIndex(int index);

    // The tabs' frames, left to right from x 0.
    static std::vector<QRectF> tabRects(const QStringList& titles);
    static TabLook look(bool selected);
    static QFont titleFont();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void tabClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int tabAt(const QPointF& point) const;

    QStringList titles_;
    int current_ = 0;
    int pressed_ = -1;
};

}  // namespace alignetta::kit
