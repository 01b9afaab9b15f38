#include "app/AppLogo.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

namespace alignetta {

QImage AppLogo::image(int pixels) {
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (pixels <= 0) return image;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels, pixels);  // draw in a unit square

    const QColor ink(0x2A, 0x31, 0x3B);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ink);
    painter.drawEllipse(QPointF(0.5, 0.285), 0.072, 0.072);  // head

    QPen stroke(ink, 0.062, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(stroke);
    painter.setBrush(Qt::NoBrush);

    QPainterPath shoulders;  // a gentle arch, level on both sides
    shoulders.moveTo(0.355, 0.455);
    shoulders.quadTo(0.5, 0.395, 0.645, 0.455);
    painter.drawPath(shoulders);

    QPainterPath spine;  // upright, with the natural small curve
    spine.moveTo(0.5, 0.41);
    spine.cubicTo(0.485, 0.50, 0.515, 0.60, 0.5, 0.70);
    painter.drawPath(spine);

    // The alignment line the name comes from: a short level bar at the hips.
    stroke.setWidthF(0.04);
    painter.setPen(stroke);
    painter.drawLine(QPointF(0.40, 0.745), QPointF(0.60, 0.745));
    return image;
}

}  // namespace alignetta
