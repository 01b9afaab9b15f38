/*
 * Tab geometry comes from the static tabRects, computed from the titles alone. sizeHint, hit
 * testing and painting all use it, so they agree, and the tabs always start at x 0 whatever the
 * widget's width. Only setCurrentIndex changes the selection; mouse and key input just emit
 * tabClicked. pressed_ links a press to its release so that only a press and release on the same
 * tab counts as a click.
 */
#include "views/kit/CapsuleTabBar.h"

#include "views/kit/FocusRing.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace alignetta::kit {

CapsuleTabBar::CapsuleTabBar(const QStringList& titles, QWidget* parent) : QWidget(parent), titles_(titles) {
    // With Qt::TabFocus, the bar takes keyboard focus through Tab navigation but not from mouse
    // clicks.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(titles.join(QLatin1Char(' ')));
}

void CapsuleTabBar::setCurrentIndex(int index) {
    // Indexes that are unchanged or out of range are ignored without a repaint.
    if (index == current_ || index < 0 || index >= titles_.size()) return;
    current_ = index;
    update();
}

QFont CapsuleTabBar::titleFont() { return kit::font(kTitleSize, QFont::DemiBold); }

std::vector<QRectF> CapsuleTabBar::tabRects(const QStringList& titles) {
    const QFontMetricsF metrics(titleFont());
    // Tab height is the font line rounded up plus 7 above and 7 below.
    const qreal height = std::ceil(metrics.height()) + 2 * kVerticalInset;
    std::vector<QRectF> rects;
    qreal x = 0;
    for (const QString& title : titles) {
        // Example: a title advance of 40.3 rounds to 41, and adding 16 on each side makes 73; the
        // next tab starts at 73 + 8 = 81.
        const qreal width = std::ceil(metrics.horizontalAdvance(title)) + 2 * kHorizontalInset;
        rects.emplace_back(x, 0, width, height);
        x += width + kSpacing;
    }
    return rects;
}

CapsuleTabBar::TabLook CapsuleTabBar::look(bool selected) {
    if (selected) return {withOpacity(colors::accent, 0.9), withOpacity(colors::accent, 0.25), Qt::white};
    return {white(0.06), white(0.08), colors::secondaryLabel};
}

QSize CapsuleTabBar::sizeHint() const {
    const std::vector<QRectF> rects = tabRects(titles_);
    if (rects.empty()) return {0, 0};
    // The size hint is the right edge of the last tab by that tab's height; no titles gives 0 by
    // 0.
    return QSize(int(std::ceil(rects.back().right())), int(std::ceil(rects.back().height())));
}

int CapsuleTabBar::tabAt(const QPointF& point) const {
    const std::vector<QRectF> rects = tabRects(titles_);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // The first tab containing the point wins; points in the 8-point gaps or past the last tab
        // give -1.
        if (rects[i].contains(point)) return int(i);
    }
    return -1;
}

void CapsuleTabBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(titleFont());
    const std::vector<QRectF> rects = tabRects(titles_);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const TabLook tab = look(int(i) == current_);
        // Inset by half a point so the 1-point rim falls inside the tab's frame.
        const QRectF capsule = rects[i].adjusted(0.5, 0.5, -0.5, -0.5);
        fillCapsule(painter, capsule, tab.fill);
        strokePath(painter, capsulePath(capsule), tab.stroke, 1);
        painter.setPen(tab.text);
        painter.drawText(rects[i], Qt::AlignCenter | Qt::TextSingleLine, titles_[qsizetype(i)]);
    }
    // The focus ring is drawn inside the selected capsule, and only while current_ names an
    // existing tab.
    if (showsFocusRing(*this) && current_ < int(rects.size())) {
        strokePath(painter, capsulePath(rects[std::size_t(current_)].adjusted(1, 1, -1, -1)), Qt::white, 1.5);
    }
}

void CapsuleTabBar::mousePressEvent(QMouseEvent* event) {
    // A press with any other button clears pressed_, so the release after it cannot count as a
    // click.
    pressed_ = event->button() == Qt::LeftButton ? tabAt(event->position()) : -1;
}

void CapsuleTabBar::mouseReleaseEvent(QMouseEvent* event) {
    const int released = event->button() == Qt::LeftButton ? tabAt(event->position()) : -1;
    const int pressed = pressed_;
    pressed_ = -1;
    // Emits only when the press and release land on the same tab; dragging off the tab before
    // releasing cancels the click.
    if (released >= 0 && released == pressed) emit tabClicked(released);
}

void CapsuleTabBar::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left:
        // The arrow keys ask for the neighbouring tab and do not wrap at either end; the selection
        // changes only if the owner calls setCurrentIndex.
        if (current_ > 0) emit tabClicked(current_ - 1);
        return;
    case Qt::Key_Right:
        if (current_ + 1 < titles_.size()) emit tabClicked(current_ + 1);
        return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Space, Return and Enter emit the current tab's index again, just like a click on the
        // selected tab.
        emit tabClicked(current_);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

}  // namespace alignetta::kit
