#pragma once

#include "views/kit/LinearGradient.h"

#include <QBrush>
#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>

class QPainter;

namespace alignetta::kit {

// Shape outlines and painters shared by the views. Corners are continuous
// (the straight edge bends into the corner without a jump in curvature).
// Corner radii are clamped to half the shorter side, so a radius larger than
// the shape gives a capsule.
// Strokes are centred on the outline, as the card rims are specified.

QPainterPath roundedRectPath(const QRectF& rect, qreal radius);
QPainterPath capsulePath(const QRectF& rect);
// Square top corners and rounded bottom corners: a shape that hangs from the
// top edge of the screen, like the notch pill.
QPainterPath bottomRoundedRectPath(const QRectF& rect, qreal radius);

void fillPath(QPainter& painter, const QPainterPath& path, const QBrush& brush);
void strokePath(QPainter& painter, const QPainterPath& path, const QBrush& brush, qreal width,
                Qt::PenCapStyle cap = Qt::FlatCap);

void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush);
void strokeRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush, qreal width);
void fillCapsule(QPainter& painter, const QRectF& rect, const QBrush& brush);

// A soft shadow of `path`: the shape filled with `color`, blurred over about
// `radius` pixels and moved by `offset`, painted below whatever comes next.
// Blurred images are cached by shape size, radius and colour, so a card that
// redraws 20 times a second blurs once.
void paintShadow(QPainter& painter, const QPainterPath& path, const QColor& color, qreal radius,
                 QPointF offset = {});

// How far a shadow reaches beyond its shape on each side; windows add this
// margin so that shadows are not cut off.
qreal shadowReach(qreal radius, qreal offset = 0);

}  // namespace alignetta::kit
