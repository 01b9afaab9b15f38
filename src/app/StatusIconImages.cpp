#include "app/StatusIconImages.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>

namespace alignetta::StatusIconImages {

namespace {

QImage transparentImage(int points, qreal scale) {
    const int pixels = int(std::lround(points * scale));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    return image;
}

// A person seen from the side, sitting on a stool, in an 18 x 18 box with
// transparent margins on both sides (trimming removes them). `grow` widens
// every stroke by that much on each side (for an outline).
void paintSeatedFigure(QPainter& painter, const QColor& color, double grow = 0) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(color);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(8.6, 3.1), 2.2 + grow, 2.2 + grow);  // head

    QPen limb(color, 2.5 + 2 * grow, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(limb);
    painter.setBrush(Qt::NoBrush);
    QPainterPath body;
    body.moveTo(8.0, 6.6);    // neck
    body.lineTo(7.2, 11.6);   // hips
    body.lineTo(12.4, 11.6);  // knee
    body.lineTo(12.9, 16.4);  // foot
    painter.drawPath(body);

    limb.setWidthF(1.8 + 2 * grow);
    painter.setPen(limb);
    painter.drawLine(QPointF(8.0, 7.9), QPointF(11.0, 10.0));  // arm

    QPen seat(color, 1.4 + 2 * grow, Qt::SolidLine, Qt::RoundCap);
    painter.setPen(seat);
    painter.drawLine(QPointF(4.6, 13.8), QPointF(10.0, 13.8));
    painter.drawLine(QPointF(5.6, 13.8), QPointF(5.6, 17.0));
}

}  // namespace

QImage figure(const QColor& color, qreal scale) {
    QImage image = transparentImage(symbolSize, scale);
    {
        QPainter painter(&image);  // draws in points: the image carries its pixel ratio
        paintSeatedFigure(painter, color);
    }
    return trimmed(image);
}

QImage outlinedFigure(const QColor& fill, const QColor& outline, qreal scale) {
    QImage image = transparentImage(symbolSize, scale);
    {
        // The outline's room comes from shrinking the figure a little about
        // its middle, so that it keeps the full height.
        QPainter painter(&image);
        const double shrink = (symbolSize - 2 * outlineWidth) / symbolSize;
        painter.translate(symbolSize / 2.0, symbolSize / 2.0);
        painter.scale(shrink, shrink);
        painter.translate(-symbolSize / 2.0, -symbolSize / 2.0);
        paintSeatedFigure(painter, outline, outlineWidth / shrink);
        paintSeatedFigure(painter, fill);
    }
    return trimmed(image);
}

int strainBadgeFontPoints(std::int64_t strain) {
    return QString::number(strain).size() < 3 ? 9 : 8;
}

QImage strainBadge(std::int64_t strain, const QColor& ringColor, qreal scale) {
    QImage image = transparentImage(strainBadgeSize, scale);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    painter.setPen(QPen(ringColor, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(1, 1, 16, 16));

    QFont font;
    font.setPixelSize(strainBadgeFontPoints(strain));
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    // 3.5 points above the bottom edge, 11 high: the same band from the top.
    const QRectF textRect(0, strainBadgeSize - 3.5 - 11, strainBadgeSize, 11);
    painter.drawText(textRect, Qt::AlignCenter, QString::number(strain));
    return image;
}

QImage trimmed(const QImage& source) {
    if (source.isNull() || source.width() <= 0 || source.height() <= 0) return source;
    const QImage pixels = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);

    int leftmost = pixels.width();
    int rightmost = -1;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width(); ++x) {
            if (qAlpha(row[x]) == 0) continue;
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
        }
    }
    if (rightmost < 0) return source;

    const QImage crop = pixels.copy(leftmost, 0, rightmost - leftmost + 1, pixels.height());
    const int narrowedWidth = std::max(1, int(std::lround(crop.width() * trimmedWidthFactor)));
    QImage result = crop.scaled(narrowedWidth, crop.height(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    result.setDevicePixelRatio(source.devicePixelRatio());
    return result;
}

}  // namespace alignetta::StatusIconImages
