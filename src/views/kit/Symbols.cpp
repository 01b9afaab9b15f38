#include "views/kit/Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace alignetta::kit {

namespace {

QString resourcePath(Symbol symbol) {
    switch (symbol) {
    case Symbol::checkmark: return QStringLiteral(":/alignetta/icons/checkmark.svg");
    case Symbol::xmark: return QStringLiteral(":/alignetta/icons/xmark.svg");
    case Symbol::pause: return QStringLiteral(":/alignetta/icons/pause.svg");
    case Symbol::chevronLeft: return QStringLiteral(":/alignetta/icons/chevron_left.svg");
    case Symbol::chevronRight: return QStringLiteral(":/alignetta/icons/chevron_right.svg");
    case Symbol::figureSeatedSide: return QStringLiteral(":/alignetta/icons/figure_seated_side.svg");
    case Symbol::clockArrowCirclepath: return QStringLiteral(":/alignetta/icons/clock_arrow_circlepath.svg");
    case Symbol::gearshape: return QStringLiteral(":/alignetta/icons/gearshape.svg");
    case Symbol::power: return QStringLiteral(":/alignetta/icons/power.svg");
    case Symbol::chartBarXaxis: return QStringLiteral(":/alignetta/icons/chart_bar_xaxis.svg");
    case Symbol::personCropCircleBadgePlus:
        return QStringLiteral(":/alignetta/icons/person_crop_circle_badge_plus.svg");
    case Symbol::settingsLogo: return QStringLiteral(":/alignetta/icons/settings_logo.svg");
    }
    return {};
}

QByteArray readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Renderers are parsed once per symbol and colour; views paint them on every
// frame of an animation.
QSvgRenderer* cachedRenderer(const QString& key, const QByteArray& svg) {
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto found = cache.find(key);
    if (found == cache.end()) {
        if (cache.size() > 64) cache.clear();
        found = cache.insert(key, std::make_shared<QSvgRenderer>(svg));
    }
    return found->get();
}

QRectF centredSquare(const QRectF& box) {
    const qreal side = std::min(box.width(), box.height());
    return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

}  // namespace

QByteArray symbolSvg(Symbol symbol, const QColor& color) {
    QByteArray svg = readResource(resourcePath(symbol));
    return svg.replace("#000000", color.name(QColor::HexRgb).toLatin1());
}

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color) {
    const QString colorName = color.name(QColor::HexRgb);
    const QString key = QString::number(static_cast<int>(symbol)) + colorName;
    QColor opaque = color;
    opaque.setAlpha(255);
    QSvgRenderer* renderer = cachedRenderer(key, symbolSvg(symbol, opaque));
    if (!renderer->isValid()) return;
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    renderer->render(&painter, centredSquare(box));
    painter.restore();
}

void paintLogo(QPainter& painter, const QRectF& box) {
    static const QByteArray svg = readResource(QStringLiteral(":/alignetta/icons/alignetta_logo.svg"));
    QSvgRenderer* renderer = cachedRenderer(QStringLiteral("logo"), svg);
    if (renderer->isValid()) renderer->render(&painter, centredSquare(box));
}

QImage logoImage(int pixelSize) {
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLogo(painter, QRectF(0, 0, pixelSize, pixelSize));
    return image;
}

}  // namespace alignetta::kit
