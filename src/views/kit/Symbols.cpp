/*
 * Maps each Symbol to a dotted name and an SVG resource, loads and recolours that SVG, and paints
 * it through a cache of parsed renderers. symbolNamed and resourcePath both scan the one table.
 * paintSymbol builds a cache key from the symbol and the colour's RGB, recolours the file with an
 * opaque copy of the colour, and applies the colour's alpha as painter opacity, so one parsed
 * renderer serves every alpha of a colour. The SVG is read and recoloured on each paint; only
 * parsing is cached. The logo goes through the same cache under its own key.
 */
#include "views/kit/Symbols.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace alignetta::kit {

namespace {

struct SymbolEntry {
    Symbol symbol;
    const char* name;  // the dotted name view tables use
    const char* file;  // under :/alignetta/icons
};

// Several names can map to one symbol ("gearshape" and "gear"); resourcePath uses only the first
// entry for a symbol, so a later alias's file is not read.
constexpr SymbolEntry symbolTable[] = {
    {Symbol::checkmark, "checkmark", "checkmark.svg"},
    {Symbol::xmark, "xmark", "xmark.svg"},
    {Symbol::pause, "pause.fill", "pause.svg"},
    {Symbol::chevronLeft, "chevron.left", "chevron_left.svg"},
    {Symbol::chevronRight, "chevron.right", "chevron_right.svg"},
    {Symbol::figureSeatedSide, "figure.seated.side", "figure_seated_side.svg"},
    {Symbol::clockArrowCirclepath, "clock.arrow.circlepath", "clock_arrow_circlepath.svg"},
    {Symbol::gearshape, "gearshape", "gearshape.svg"},
    {Symbol::gearshape, "gear", "gearshape.svg"},
    {Symbol::power, "power", "power.svg"},
    {Symbol::chartBarXaxis, "chart.bar.xaxis", "chart_bar_xaxis.svg"},
    {Symbol::personCropCircleBadgePlus, "person.crop.circle.badge.plus", "person_crop_circle_badge_plus.svg"},
    {Symbol::settingsLogo, "settings_logo", "settings_logo.svg"},
    {Symbol::playFill, "play.fill", "play_fill.svg"},
    {Symbol::stopFill, "stop.fill", "stop_fill.svg"},
    {Symbol::cameraViewfinder, "camera.viewfinder", "camera_viewfinder.svg"},
    {Symbol::cameraFill, "camera.fill", "camera_fill.svg"},
    {Symbol::arrowClockwise, "arrow.clockwise", "arrow_clockwise.svg"},
    {Symbol::infoCircle, "info.circle", "info_circle.svg"},
    {Symbol::exclamationmark, "exclamationmark", "exclamationmark.svg"},
    {Symbol::checkmarkCircleFill, "checkmark.circle.fill", "checkmark_circle_fill.svg"},
    {Symbol::exclamationmarkTriangleFill, "exclamationmark.triangle.fill", "exclamationmark_triangle_fill.svg"},
    {Symbol::videoSlash, "video.slash", "video_slash.svg"},
    {Symbol::shield, "shield", "shield.svg"},
    {Symbol::personCropCircle, "person.crop.circle", "person_crop_circle.svg"},
    {Symbol::arrowCounterclockwise, "arrow.counterclockwise", "arrow_counterclockwise.svg"},
    {Symbol::trash, "trash", "trash.svg"},
    {Symbol::arrowRight, "arrow.right", "arrow_right.svg"},
};

// A symbol absent from the table gives an empty path, which readResource cannot open, so it ends
// as empty SVG data.
QString resourcePath(Symbol symbol) {
    for (const SymbolEntry& entry : symbolTable)
        if (entry.symbol == symbol) return QStringLiteral(":/alignetta/icons/") + QLatin1String(entry.file);
    return {};
}

QByteArray readResource(const QString& path) {
    QFile file(path);
    // A missing resource yields an empty array rather than an error; paintSymbol then sees an
    // invalid renderer and draws nothing.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Renderers are parsed once per symbol and colour; views paint them on every
// frame of an animation.
QSvgRenderer* cachedRenderer(const QString& key, const QByteArray& svg) {
    // Static for the process lifetime; each shared_ptr owns its renderer until the cache is
    // cleared.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    auto found = cache.find(key);
    if (found == cache.end()) {
        // Past 64 entries the whole cache is dropped before inserting, which bounds memory;
        // callers must not keep the returned pointer beyond the current call.
        if (cache.size() > 64) cache.clear();
        // The svg argument is parsed only on a miss and ignored on a hit, so the key alone has to
        // identify the content.
        found = cache.insert(key, std::make_shared<QSvgRenderer>(svg));
    }
    return found->get();
}

// Example: a box at (0,0) sized 40×20 gives side 20 and the square (10,0,20,20).
QRectF centredSquare(const QRectF& box) {
    const qreal side = std::min(box.width(), box.height());
    return QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
}

}  // namespace

// Exact, case-sensitive comparison; the first matching table entry wins.
std::optional<Symbol> symbolNamed(const QString& name) {
    for (const SymbolEntry& entry : symbolTable)
        if (name == QLatin1String(entry.name)) return entry.symbol;
    return std::nullopt;
}

QByteArray symbolSvg(Symbol symbol, const QColor& color) {
    QByteArray svg = readResource(resourcePath(symbol));
    // Replaces every literal black in the file with the colour as #rrggbb, so alpha is dropped
    // here; an empty file stays empty.
    return svg.replace("#000000", color.name(QColor::HexRgb).toLatin1());
}

void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color) {
    const QString colorName = color.name(QColor::HexRgb);
    // Example: symbol value 3 painted in white gives the key "3#ffffff"; alpha is not part of the
    // key.
    const QString key = QString::number(static_cast<int>(symbol)) + colorName;
    // The SVG is recoloured at full strength; the alpha is applied below as opacity multiplied
    // with the painter's, so a painter at 0.5 and a colour at 0.5 paint at 0.25.
    QColor opaque = color;
    opaque.setAlpha(255);
    QSvgRenderer* renderer = cachedRenderer(key, symbolSvg(symbol, opaque));
    // An empty or unparsable resource leaves the renderer invalid, and the symbol is skipped.
    if (!renderer->isValid()) return;
    painter.save();
    painter.setOpacity(painter.opacity() * color.alphaF());
    renderer->render(&painter, centredSquare(box));
    painter.restore();
}

void paintLogo(QPainter& painter, const QRectF& box) {
    // Read once per process; its key "logo" cannot collide with symbol keys, which always start
    // with a digit.
    static const QByteArray svg = readResource(QStringLiteral(":/alignetta/icons/alignetta_logo.svg"));
    QSvgRenderer* renderer = cachedRenderer(QStringLiteral("logo"), svg);
    if (renderer->isValid()) renderer->render(&painter, centredSquare(box));
}

QImage logoImage(int pixelSize) {
    // Premultiplied and cleared to transparent so everything outside the logo's centred square
    // stays clear.
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    paintLogo(painter, QRectF(0, 0, pixelSize, pixelSize));
    return image;
}

}  // namespace alignetta::kit
