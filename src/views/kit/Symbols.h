#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>

class QPainter;

namespace alignetta::kit {

// Our own vector symbols, drawn in one colour. Each is a square SVG under
// views/kit/icons whose strokes and fills are black in the file and take the
// colour they are painted with.
enum class Symbol {
    checkmark,
    xmark,
    pause,
    chevronLeft,
    chevronRight,
    figureSeatedSide,
    clockArrowCirclepath,
    gearshape,
    power,
    chartBarXaxis,
    personCropCircleBadgePlus,
    settingsLogo,  // the rail's logo, a template drawn in one colour
    playFill,
    stopFill,
    cameraViewfinder,
    cameraFill,
    arrowClockwise,
    infoCircle,
    exclamationmark,
    checkmarkCircleFill,
    exclamationmarkTriangleFill,
    videoSlash,
    shield,
    personCropCircle,
    arrowCounterclockwise,
    trash,
    arrowRight,
};

// The symbol a view table names in the usual dotted form ("play.fill",
// "pause.fill" for pause, "gear" for gearshape); none for a name we have no
// drawing of.
std::optional<Symbol> symbolNamed(const QString& name);

// The SVG text of a symbol in the given colour; empty if the resource is
// missing from the build.
QByteArray symbolSvg(Symbol symbol, const QColor& color = Qt::black);

// Paints the symbol scaled to fit `box`, centred, keeping its square shape.
// The colour's alpha is the symbol's opacity.
void paintSymbol(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& color);

// The application logo ("alignetta_logo"), a square image scaled to fit
// `box`, centred, aspect ratio kept.
void paintLogo(QPainter& painter, const QRectF& box);
// The logo rendered at a pixel size, transparent around the tile.
QImage logoImage(int pixelSize);

}  // namespace alignetta::kit
