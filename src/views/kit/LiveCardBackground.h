#pragma once

#include "views/kit/LinearGradient.h"

#include <QColor>
#include <QMarginsF>
#include <QPainterPath>
#include <QRectF>
#include <QWidget>

class QPainter;

namespace alignetta::kit {

// The card surface the Live View page's cards stand on, and so do the
// calibration flow's cards and the feature detection status line wherever they
// are shown: a rounded rectangle filled with liveCardFill, a thin rim that
// fades from top to bottom, and a soft shadow below. The surface takes the
// size of the card it stands behind; only the shadow reaches beyond it.
//
// A widget cannot paint outside its own rectangle, so the surface is painted
// in two halves: LiveCardWidget paints fill and rim inside itself, and the
// widget that hosts cards calls paintLiveCardShadows() in its own paintEvent,
// after its background, to lay the shadows of its cards on it.
struct LiveCardStyle {
    static constexpr qreal cornerRadius = 15.5;
    static constexpr qreal rimWidth = 1.0;
    static constexpr qreal shadowRadius = 12.0;
    static constexpr qreal shadowOffsetY = 8.0;
    static QColor shadowColor();          // black at 0.22
    static LinearGradient rimGradient();  // white 0.12 -> 0.08 -> 0.06, top to bottom
};

QPainterPath liveCardPath(const QRectF& card);
// How far the shadow of a card reaches beyond each of its edges.
QMarginsF liveCardShadowMargins();

void paintLiveCardShadow(QPainter& painter, const QRectF& card);
// Fill and rim, without the shadow.
void paintLiveCardSurface(QPainter& painter, const QRectF& card);
// Shadow, fill and rim: the whole surface, for painting on a canvas that has
// room around the card.
void paintLiveCardBackground(QPainter& painter, const QRectF& card);

// A card: paints the surface over its whole rectangle; subclasses paint their
// content after calling LiveCardWidget::paintEvent, or place child widgets.
class LiveCardWidget : public QWidget {
    Q_OBJECT
public:
    explicit LiveCardWidget(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// Paints the shadows of every visible LiveCardWidget below `host` (in host
// coordinates), for the host's paintEvent.
void paintLiveCardShadows(QPainter& painter, const QWidget* host);

}  // namespace alignetta::kit
