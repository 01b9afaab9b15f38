#pragma once

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QWidget>

namespace alignetta::test {

// Renders the widget at its current size, at twice the resolution, over the
// detail window's page colour, and saves it for a look into
// $ALIGNETTA_RENDER_DIR when that is set (never into the working directory);
// returns the image.
inline QImage renderToPng(QWidget& widget, const QString& fileName) {
    QApplication::processEvents();  // deferred deletions and layout requests
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(QColor(30, 34, 40));
    widget.render(&image, {}, {}, QWidget::DrawChildren);
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(fileName));
    return image;
}

}  // namespace alignetta::test
