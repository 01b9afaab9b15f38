/*
 * Paints the Live View card surface: a rounded path filled with the card colour, an inset gradient
 * rim and a soft shadow offset downward. A card widget paints only fill and rim inside itself. The
 * host finds its visible card widgets and paints their shadows in host coordinates before the
 * cards paint over them. paintLiveCardBackground draws shadow then surface for a canvas that has
 * room around the card.
 */
#include "views/kit/LiveCardBackground.h"

#include "views/kit/LivePalette.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QPainter>

namespace alignetta::kit {

QColor LiveCardStyle::shadowColor() { return black(0.22); }

LinearGradient LiveCardStyle::rimGradient() {
    return {{white(0.12), white(0.08), white(0.06)}, {0.5, 0}, {0.5, 1}};
}

QPainterPath liveCardPath(const QRectF& card) { return roundedRectPath(card, LiveCardStyle::cornerRadius); }

QMarginsF liveCardShadowMargins() {
    const qreal reach = shadowReach(LiveCardStyle::shadowRadius);
    const qreal down = LiveCardStyle::shadowOffsetY;
    // The shadow is shifted down, so the top loses that much reach and the bottom gains it: with
    // reach r the top is max(0, r − 8) and the bottom r + 8.
    return {reach, std::max(0.0, reach - down), reach, reach + down};
}

void paintLiveCardShadow(QPainter& painter, const QRectF& card) {
    paintShadow(painter, liveCardPath(card), LiveCardStyle::shadowColor(), LiveCardStyle::shadowRadius,
                     QPointF(0, LiveCardStyle::shadowOffsetY));
}

void paintLiveCardSurface(QPainter& painter, const QRectF& card) {
    // Saved and restored so the antialiasing hint does not leak into the caller's painter.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = liveCardPath(card);
    fillPath(painter, path, liveCardFill());
    // The rim is centred on the outline; inset by half its width so all of it
    // stays inside a widget that is exactly the card.
    const qreal half = LiveCardStyle::rimWidth / 2;
    const QRectF rim = card.adjusted(half, half, -half, -half);
    // The corner radius shrinks by the same half point so the rim stays concentric with the fill:
    // 15.5 becomes 15.
    strokePath(painter, roundedRectPath(rim, LiveCardStyle::cornerRadius - half),
                    LiveCardStyle::rimGradient().brush(rim), LiveCardStyle::rimWidth);
    painter.restore();
}

void paintLiveCardBackground(QPainter& painter, const QRectF& card) {
    paintLiveCardShadow(painter, card);
    paintLiveCardSurface(painter, card);
}

LiveCardWidget::LiveCardWidget(QWidget* parent) : QWidget(parent) {}

void LiveCardWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintLiveCardSurface(painter, QRectF(rect()));
}

void paintLiveCardShadows(QPainter& painter, const QWidget* host) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const LiveCardWidget* card : host->findChildren<LiveCardWidget*>()) {
        // Skips cards that would not be shown while host is shown, including those under a hidden
        // ancestor.
        if (!card->isVisibleTo(host)) continue;
        // mapTo needs host to be an ancestor, which findChildren guarantees.
        const QRect inHost(card->mapTo(host, QPoint(0, 0)), card->size());
        paintLiveCardShadow(painter, QRectF(inHost));
    }
    painter.restore();
}

}  // namespace alignetta::kit
