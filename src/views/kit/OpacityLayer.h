#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

namespace alignetta::kit {

// Paints a widget's picture into a transparent layer and, when destroyed,
// lays the layer onto the widget at one opacity, so overlapping parts
// (a shape and its shadow) fade together instead of each on its own.
// Use within paintEvent.
class OpacityLayer {
public:
    OpacityLayer(QWidget* widget, qreal opacity)
        : widget_(widget),
          opacity_(opacity),
          image_(widget->size() * widget->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied) {
        image_.setDevicePixelRatio(widget->devicePixelRatioF());
        image_.fill(Qt::transparent);
        painter_.begin(&image_);
        painter_.setRenderHint(QPainter::Antialiasing);
    }
    ~OpacityLayer() {
        painter_.end();
        QPainter target(widget_);
        target.setOpacity(opacity_);
        target.drawImage(QPointF(0, 0), image_);
    }
    OpacityLayer(const OpacityLayer&) = delete;
    OpacityLayer& operator=(const OpacityLayer&) = delete;

    QPainter& painter() { return painter_; }

private:
    QWidget* widget_;
    qreal opacity_;
    QImage image_;
    QPainter painter_;
};

}  // namespace alignetta::kit
