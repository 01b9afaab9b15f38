#include "views/kit/Shapes.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace alignetta::kit {

namespace {

qreal clampedRadius(const QRectF& rect, qreal radius) {
    return std::clamp(radius, 0.0, std::min(rect.width(), rect.height()) / 2);
}

// One pass of a box blur over a plane of alpha values, along rows or columns.
void boxBlur(std::vector<float>& plane, int width, int height, int radius, bool horizontal) {
    if (radius <= 0) return;
    const int lines = horizontal ? height : width;
    const int length = horizontal ? width : height;
    std::vector<float> line(static_cast<std::size_t>(length));
    const float scale = 1.0F / static_cast<float>(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const auto index = [&](int i) {
            return horizontal ? static_cast<std::size_t>(l) * width + i : static_cast<std::size_t>(i) * width + l;
        };
        for (int i = 0; i < length; ++i) line[i] = plane[index(i)];
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[i] : 0.0F;
        for (int i = 0; i < length; ++i) {
            plane[index(i)] = sum * scale;
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0) sum -= line[leaving];
            if (entering < length) sum += line[entering];
        }
    }
}

// The shape's blurred alpha at device scale, coloured, with its top-left at
// the returned image's origin offset by -margin.
QImage blurredShape(const QPainterPath& path, const QColor& color, qreal radius, qreal scale) {
    const QRectF bounds = path.boundingRect();
    const qreal margin = shadowReach(radius);
    const int width = static_cast<int>(std::ceil((bounds.width() + 2 * margin) * scale));
    const int height = static_cast<int>(std::ceil((bounds.height() + 2 * margin) * scale));
    if (width <= 0 || height <= 0) return {};

    QImage mask(width, height, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(scale, scale);
        painter.translate(margin - bounds.left(), margin - bounds.top());
        painter.fillPath(path, Qt::black);
    }
    std::vector<float> plane(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < width; ++x) plane[static_cast<std::size_t>(y) * width + x] = row[x] / 255.0F;
    }
    // Three box passes approximate a Gaussian whose spread matches the radius.
    const qreal sigma = radius * scale / 2;
    const int box = std::max(0, static_cast<int>(std::lround(std::sqrt(4 * sigma * sigma + 1) - 1) / 2));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(plane, width, height, box, true);
        boxBlur(plane, width, height, box, false);
    }
    QImage result(width, height, QImage::Format_ARGB32_Premultiplied);
    const float alpha = static_cast<float>(color.alphaF());
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const float a = std::clamp(plane[static_cast<std::size_t>(y) * width + x] * alpha, 0.0F, 1.0F);
            row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), static_cast<int>(a * 255 + 0.5F)));
        }
    }
    result.setDevicePixelRatio(scale);
    return result;
}

}  // namespace

namespace {

// One continuous corner: a cubic from `start` (on one edge, `reach` from the
// corner) to `end` (on the other edge), bending toward `corner`. A circular
// arc meets the straight edge with a jump in curvature; starting the bend
// 1.28 radii out with control points 0.373 radii from the corner lets the
// curvature grow from zero instead, while the middle of the corner stays
// where a circle's would be. Where the sides are too short for that reach the
// corner eases back to the circular shape (a capsule stays a capsule).
struct CornerShape {
    qreal reach;    // in radii, from the corner along each edge
    qreal control;  // in radii, control points from the corner
};

CornerShape cornerShape(const QRectF& rect, qreal r) {
    constexpr CornerShape continuous{1.28, 0.373};
    constexpr CornerShape circular{1.0, 1.0 - 0.5523};
    if (r <= 0) return circular;
    const qreal room = std::min(rect.width(), rect.height()) / 2 / r;  // >= 1 once r is clamped
    const qreal t = std::clamp((room - circular.reach) / (continuous.reach - circular.reach), 0.0, 1.0);
    return {circular.reach + (continuous.reach - circular.reach) * t,
            circular.control + (continuous.control - circular.control) * t};
}

// Adds the corner at `corner`, entering along `in` (unit vector pointing into
// the corner) and leaving along `out` (unit vector pointing away from it).
void addCorner(QPainterPath& path, QPointF corner, QPointF in, QPointF out, qreal r, CornerShape shape) {
    const QPointF start = corner - in * (shape.reach * r);
    const QPointF end = corner + out * (shape.reach * r);
    if (path.elementCount() == 0) path.moveTo(start);
    else path.lineTo(start);
    path.cubicTo(corner - in * (shape.control * r), corner + out * (shape.control * r), end);
}

}  // namespace

QPainterPath roundedRectPath(const QRectF& rect, qreal radius) {
    QPainterPath path;
    const qreal r = clampedRadius(rect, radius);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    const CornerShape shape = cornerShape(rect, r);
    addCorner(path, rect.topLeft(), {0, -1}, {1, 0}, r, shape);
    addCorner(path, rect.topRight(), {1, 0}, {0, 1}, r, shape);
    addCorner(path, rect.bottomRight(), {0, 1}, {-1, 0}, r, shape);
    addCorner(path, rect.bottomLeft(), {-1, 0}, {0, -1}, r, shape);
    path.closeSubpath();
    return path;
}

QPainterPath capsulePath(const QRectF& rect) { return roundedRectPath(rect, std::min(rect.width(), rect.height()) / 2); }

QPainterPath bottomRoundedRectPath(const QRectF& rect, qreal radius) {
    const qreal r = clampedRadius(rect, radius);
    QPainterPath path;
    path.moveTo(rect.topLeft());
    path.lineTo(rect.topRight());
    if (r > 0) {
        const CornerShape shape = cornerShape(rect, r);
        addCorner(path, rect.bottomRight(), {0, 1}, {-1, 0}, r, shape);
        addCorner(path, rect.bottomLeft(), {-1, 0}, {0, -1}, r, shape);
    } else {
        path.lineTo(rect.bottomRight());
        path.lineTo(rect.bottomLeft());
    }
    path.closeSubpath();
    return path;
}

void fillPath(QPainter& painter, const QPainterPath& path, const QBrush& brush) { painter.fillPath(path, brush); }

void strokePath(QPainter& painter, const QPainterPath& path, const QBrush& brush, qreal width, Qt::PenCapStyle cap) {
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(brush, width, Qt::SolidLine, cap, Qt::RoundJoin));
    painter.drawPath(path);
    painter.restore();
}

void fillRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush) {
    painter.fillPath(roundedRectPath(rect, radius), brush);
}

void strokeRoundedRect(QPainter& painter, const QRectF& rect, qreal radius, const QBrush& brush, qreal width) {
    strokePath(painter, roundedRectPath(rect, radius), brush, width);
}

void fillCapsule(QPainter& painter, const QRectF& rect, const QBrush& brush) { painter.fillPath(capsulePath(rect), brush); }

qreal shadowReach(qreal radius, qreal offset) { return std::ceil(std::max(0.0, radius) * 1.5 + std::abs(offset)); }

void paintShadow(QPainter& painter, const QPainterPath& path, const QColor& color, qreal radius, QPointF offset) {
    if (color.alpha() == 0 || path.isEmpty()) return;
    const qreal scale = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QRectF bounds = path.boundingRect();
    // The key is the outline relative to its corner, so equal shapes share one image.
    QString key = QStringLiteral("%1:%2:%3:").arg(radius).arg(color.rgba()).arg(scale);
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element element = path.elementAt(i);
        key += QStringLiteral("%1,%2;").arg(element.x - bounds.left()).arg(element.y - bounds.top());
    }
    static QHash<QString, QImage> cache;
    auto found = cache.constFind(key);
    if (found == cache.constEnd()) {
        if (cache.size() > 32) cache.clear();
        found = cache.insert(key, blurredShape(path, color, radius, scale));
    }
    const qreal margin = shadowReach(radius);
    painter.drawImage(bounds.topLeft() - QPointF(margin, margin) + offset, *found);
}

}  // namespace alignetta::kit
