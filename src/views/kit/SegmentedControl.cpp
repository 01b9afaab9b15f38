/*
 * Draws a row of exclusive choices in one rounded track and turns clicks and arrow keys into
 * choices. Painting and hit-testing both use segmentRects, so they agree on where each segment
 * lies. setCurrentIndex only stores and repaints, while choose also emits the signals.
 */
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
    // Accepts -1 (nothing chosen) up to count() - 1; anything else, or the index already shown, is
    // ignored without a repaint.
    if (index < -1 || index >= count() || index == current_) return;
    current_ = index;
    update();
}

std::vector<QRectF> SegmentedControl::segmentRects(const QStringList& titles, qreal width) {
    std::vector<QRectF> rects;
    if (titles.isEmpty()) return rects;
    const QFontMetricsF metrics(kit::font(TextStyle::body));
    std::vector<qreal> natural;
    qreal total = 0;
    for (const QString& title : titles) {
        natural.push_back(metrics.horizontalAdvance(title) + 2 * kSegmentPadding);
        total += natural.back();
    }
    // Each segment gets an equal share of the leftover width, negative when the control is
    // narrower than its titles. Example: natural widths 50 and 70 in a 160-wide control give a
    // share of 20, so the widths become 70 and 90.
    const qreal share = (width - total) / qreal(titles.size());
    qreal x = 0;
    for (const qreal segment : natural) {
        // A share that would make a segment negative is floored at zero, so the row then runs past
        // the width instead of shrinking further.
        const qreal w = std::max(0.0, segment + share);
        rects.emplace_back(x, 0, w, kHeight);
        x += w;
    }
    return rects;
}

QSize SegmentedControl::sizeHint() const {
    qreal total = 0;
    const QFontMetricsF metrics(kit::font(TextStyle::body));
    for (const QString& title : titles_) total += metrics.horizontalAdvance(title) + 2 * kSegmentPadding;
    return QSize(int(std::ceil(total)), int(kHeight));
}

void SegmentedControl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(0, 0, width(), kHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    fillRoundedRect(painter, track, kCornerRadius, white(0.06));
    strokeRoundedRect(painter, track, kCornerRadius, white(0.08), 1);

    const std::vector<QRectF> rects = segmentRects(titles_, width());
    painter.setFont(kit::font(TextStyle::body));
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const bool chosen = int(i) == current_;
        // No divider is drawn at the left edge or just after the chosen segment, whose plate
        // already sets it apart from its neighbour.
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
    const std::vector<QRectF> rects = segmentRects(titles_, width());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        // Only the release position counts, not where the press began; a release outside every
        // segment chooses nothing.
        if (rects[i].contains(event->position())) choose(int(i));
    }
}

void SegmentedControl::keyPressEvent(QKeyEvent* event) {
    // With nothing chosen (-1), Left does nothing and Right chooses the first segment; other keys
    // get QWidget's default handling.
    if (event->key() == Qt::Key_Left && current_ > 0) {
        choose(current_ - 1);
    } else if (event->key() == Qt::Key_Right && current_ + 1 < count()) {
        choose(current_ + 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void SegmentedControl::choose(int index) {
    // The change is measured before current_ is overwritten, so choosing the chosen segment again
    // still repaints and emits activated, but not currentIndexChanged.
    const bool changed = index != current_;
    current_ = index;
    update();
    emit activated(index);
    if (changed) emit currentIndexChanged(index);
}

}  // namespace alignetta::kit
