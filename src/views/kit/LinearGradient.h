#pragma once

#include <QBrush>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>

namespace alignetta::kit {

// A linear gradient described independently of where it is drawn: colours
// evenly spaced from a start to an end point given in unit coordinates of the
// shape's bounding box ((0, 0) top-leading, (1, 1) bottom-trailing). brush()
// places it on a concrete rectangle.
struct LinearGradient {
    QList<QColor> colors;
    QPointF start{0, 0};
    QPointF end{1, 1};

    static LinearGradient topLeadingToBottomTrailing(QList<QColor> colors) {
        return {std::move(colors), {0, 0}, {1, 1}};
    }
    static LinearGradient leadingToTrailing(QList<QColor> colors) {
        return {std::move(colors), {0, 0.5}, {1, 0.5}};
    }

    // A single colour gives a flat brush; no colour gives no brush.
    QBrush brush(const QRectF& rect) const;

    bool operator==(const LinearGradient&) const = default;
};

}  // namespace alignetta::kit
