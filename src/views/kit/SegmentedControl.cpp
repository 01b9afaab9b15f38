#include "views/kit/SegmentedControl.h"

#include "views/kit/FocusRing.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace alignetta::kit {

SegmentedControl::SegmentedControl(const QStringList& titles, QWidget* parent) : QWidget(parent), titles_(titles) {
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void SegmentedControl::setCurrentIndex(int index) {
    if (index < 0 || index >= count() || index == current_) return;
    current_ = index;
    update();
}

std::vector<QRectF> SegmentedControl::segmentRects(qsizetype count, qreal width) {
    std::vector<QRectF> rects;
    if (count <= 0) return rects;
    const qreal segment = width / qreal(count);
    for (qsizetype i = 0; i < count; ++i) rects.emplace_back(qreal(i) * segment, 0, segment, kHeight);
    return rects;
}

QSize SegmentedControl::sizeHint() const {
    const QFontMetricsF metrics(kit::font(TextStyle::body));
    qreal widest = 0;
    for (const QString& title : titles_) widest = std::max(widest, metrics.horizontalAdvance(title));
    return QSize(int(std::ceil((widest + 2 * kSegmentPadding) * qreal(std::max(count(), 1)))), int(kHeight));
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, width(), kHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    fillRoundedRect(painter, track, kCornerRadius, white(0.06));
    strokeRoundedRect(painter, track, kCornerRadius, white(0.08), 1);

    const std::vector<QRectF> rects = segmentRects(count(), width());
    painter.setFont(kit::font(TextStyle::body));
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const bool chosen = int(i) == current_;
        if (chosen) {
            const QRectF plate = rects[i].adjusted(kPlateInset, kPlateInset, -kPlateInset, -kPlateInset);
            fillRoundedRect(painter, plate, kCornerRadius - kPlateInset, white(isEnabled() ? 0.24 : 0.12));
            if (showsFocusRing(*this)) strokeRoundedRect(painter, plate, kCornerRadius - kPlateInset, colors::accent, 1.5);
        } else if (i > 0 && int(i) != current_ + 1) {
            // A thin divider between two segments that are not chosen.
            painter.fillRect(QRectF(rects[i].left() - 0.5, 6, 1, kHeight - 12), white(0.12));
        }
        painter.setPen(isEnabled() ? (chosen ? colors::label : colors::secondaryLabel) : colors::tertiaryLabel);
        painter.drawText(rects[i], Qt::AlignCenter | Qt::TextSingleLine, titles_[qsizetype(i)]);
    }
}

void SegmentedControl::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const std::vector<QRectF> rects = segmentRects(count(), width());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (rects[i].contains(event->position())) choose(int(i));
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left && current_ > 0) {
        choose(current_ - 1);
    } else if (event->key() == Qt::Key_Right && current_ + 1 < count()) {
        choose(current_ + 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void SegmentedControl::choose(int index) {
    const bool changed = index != current_;
    current_ = index;
    update();
    emit activated(index);
    if (changed) emit currentIndexChanged(index);
}

}  // namespace alignetta::kit
