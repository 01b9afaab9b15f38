/*
 * Draws the palette icon on a 512-pixel canvas. Stop texts are parsed into colours, a clipped
 * rounded square gets the gradient, and then the logo goes on with a blurred drop shadow, a
 * blurred rim and a shading layer masked to the logo. The geometry helpers derive every rectangle
 * from the canvas size, so render and the public accessors agree. apply builds the icon from the
 * settings, skips the work when the stops repeat, and installs both the full image and the
 * 128-pixel one.
 */
#include "app/DynamicAppIcon.h"

#include "app/AppLogo.h"
#include "views/reminders/ReminderColors.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace alignetta {

namespace {

// At 512 pixels: the margin is 46.08 and the square 419.84 wide, the corner radius is about 93.9,
// and the logo rectangle grows 41.98 on each side to about 503.8 wide, starting at 4.096.
constexpr qreal squareMargin = 0.09;       // of the canvas, on each side
constexpr qreal cornerFactor = 0.2237;     // of the square's width
constexpr qreal logoGrowth = 0.1;          // the logo reaches this far past each side

// Three passes of a box blur approximate a Gaussian of the given radius.
QImage blurred(const QImage& source, qreal radius) {
    // Premultiplied pixels make averaging the colour channels weigh them by alpha, so transparent
    // pixels add no colour to the blur.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // The box half-width is half the radius, rounded, and at least 1. The drop shadow radius of
    // 0.032 x 503.8 = 16.1 gives 8, a 17-pixel window; the rim radius of 9.07 gives 5.
    const int box = std::max(1, int(std::lround(radius / 2.0)));
    const int width = image.width();
    const int height = image.height();
    std::vector<int> sums(4);
    QImage scratch(image.size(), image.format());

    auto pass = [&](const QImage& from, QImage& to, bool horizontal) {
        const int length = horizontal ? width : height;
        const int lines = horizontal ? height : width;
        const int window = 2 * box + 1;
        for (int line = 0; line < lines; ++line) {
            auto pixel = [&](int i) -> QRgb {
                // Clamping repeats the edge pixel, so the window may reach past either end of the
                // line.
                i = std::clamp(i, 0, length - 1);
                return horizontal ? reinterpret_cast<const QRgb*>(from.constScanLine(line))[i]
                                  : reinterpret_cast<const QRgb*>(from.constScanLine(i))[line];
            };
            int a = 0, r = 0, g = 0, b = 0;
            // Primes the running sums with the window centred on index 0 before the sliding loop
            // starts.
            for (int i = -box; i <= box; ++i) {
                const QRgb p = pixel(i);
                a += qAlpha(p), r += qRed(p), g += qGreen(p), b += qBlue(p);
            }
            for (int i = 0; i < length; ++i) {
                const QRgb out = qRgba(r / window, g / window, b / window, a / window);
                if (horizontal)
                    reinterpret_cast<QRgb*>(to.scanLine(line))[i] = out;
                else
                    reinterpret_cast<QRgb*>(to.scanLine(i))[line] = out;
                // Slides the window one step by subtracting the sample that leaves on the left and
                // adding the one that enters on the right, so the cost per pixel does not depend
                // on the radius.
                const QRgb gone = pixel(i - box);
                const QRgb come = pixel(i + box + 1);
                a += qAlpha(come) - qAlpha(gone), r += qRed(come) - qRed(gone);
                g += qGreen(come) - qGreen(gone), b += qBlue(come) - qBlue(gone);
            }
        }
    };
    // Each round writes scratch horizontally and then image vertically, so image holds the result
    // after every round, and scratch needs no clearing because every pixel of it is overwritten.
    for (int round = 0; round < 3; ++round) {
        pass(image, scratch, true);
        pass(scratch, image, false);
    }
    return image;
}

// The logo's silhouette in one colour, blurred, as a shadow layer of the canvas.
QImage shadowLayer(const QImage& logo, const QRectF& target, const QColor& color, qreal blurRadius) {
    QImage layer(DynamicAppIcon::canvasSize, DynamicAppIcon::canvasSize, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        QPainter painter(&layer);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, logo);
        // SourceIn repaints every covered pixel in the given colour, with the logo's alpha scaled
        // by that colour's own alpha, which gives a one-colour silhouette.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(layer.rect(), color);
    }
    return blurred(layer, blurRadius);
}

}  // namespace

QRectF DynamicAppIcon::backgroundSquare() {
    const qreal margin = canvasSize * squareMargin;
    return QRectF(margin, margin, canvasSize - 2 * margin, canvasSize - 2 * margin);
}

qreal DynamicAppIcon::cornerRadius() { return cornerFactor * backgroundSquare().width(); }

QRectF DynamicAppIcon::logoRect() {
    const QRectF square = backgroundSquare();
    const qreal dx = logoGrowth * square.width();
    const qreal dy = logoGrowth * square.height();
    return square.adjusted(-dx, -dy, dx, dy);
}

std::optional<QColor> DynamicAppIcon::stopColor(const QString& text) {
    // Trimming turns "#1a2b3c;" into "1a2b3c", while "1a2b3c4" keeps seven characters and is
    // rejected below.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !text.at(begin).isLetterOrNumber()) ++begin;
    while (end > begin && !text.at(end - 1).isLetterOrNumber()) --end;
    const QString digits = text.mid(begin, end - begin);
    if (digits.size() != 6) return std::nullopt;
    bool ok = false;
    // Letters such as 'g' survive the trimming but make toUInt fail, which returns none.
    const uint value = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    // For example, 0x1A2B3C gives red 26, green 43 and blue 60.
    return QColor::fromRgb((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

std::optional<QImage> DynamicAppIcon::render(const QStringList& stopTexts, const QImage& logo) {
    std::vector<QColor> colors;
    for (const QString& text : stopTexts) {
        // Invalid texts are dropped rather than failing the whole render, so one bad stop among
        // three still yields a two-stop gradient.
        if (auto color = stopColor(text)) colors.push_back(*color);
    }
    if (colors.size() < 2) return std::nullopt;

    QImage canvas(canvasSize, canvasSize, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    const QRectF square = backgroundSquare();
    QPainterPath clip;
    clip.addRoundedRect(square, cornerRadius(), cornerRadius());
    // Everything drawn afterwards, the gradient and the logo layers alike, is cut to the rounded
    // square; this is what trims the larger logo rectangle.
    painter.setClipPath(clip);

    // Top-left to bottom-right, three stops at 0, 0.5 and 1 (or two at 0 and 1).
    QLinearGradient fill(square.topLeft(), square.bottomRight());
    for (std::size_t i = 0; i < colors.size(); ++i) {
        // Stop positions are i/(n-1): 0, 0.5 and 1 for three colours, and 0, 1/3, 2/3 and 1 for
        // four.
        fill.setColorAt(qreal(i) / qreal(colors.size() - 1), colors[i]);
    }
    painter.fillRect(square, fill);

    if (logo.isNull()) return canvas;

    const QRectF target = logoRect();
    const qreal w = target.width();
    const qreal h = target.height();

    // A soft drop shadow down and to the right, then a light rim up and to the
    // left; each is the logo's silhouette drawn with the logo's own opacity.
    const QImage drop = shadowLayer(logo, target, QColor::fromRgbF(0, 0, 0, 0.34), 0.032 * w);
    painter.setOpacity(0.82);
    // Each shadow is followed by a logo pass at the same reduced opacity, and a final pass is
    // drawn at full opacity, so the logo ends up drawn three times over its shadows.
    painter.drawImage(QPointF(0.014 * w, 0.014 * h), drop);
    painter.drawImage(target, logo);
    const QImage rim = shadowLayer(logo, target, QColor::fromRgbF(1, 1, 1, 0.18), 0.018 * w);
    painter.setOpacity(0.42);
    painter.drawImage(QPointF(-0.008 * w, -0.008 * h), rim);
    painter.drawImage(target, logo);
    painter.setOpacity(1.0);
    painter.drawImage(target, logo);

    // Shading on the logo's own pixels: darker towards the bottom-right corner,
    // lighter towards the top-left one.
    QImage shading(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    shading.fill(Qt::transparent);
    {
        QPainter layer(&shading);
        const QPointF centre = target.center();
        QLinearGradient dark(QPointF(target.right() + 0.04 * w, target.bottom() + 0.04 * h), centre);
        dark.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.34));
        dark.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
        layer.fillRect(shading.rect(), dark);
        QLinearGradient light(QPointF(target.left() - 0.03 * w, target.top() - 0.03 * h), centre);
        light.setColorAt(0, QColor::fromRgbF(1, 1, 1, 0.28));
        light.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        layer.fillRect(shading.rect(), light);
        layer.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        layer.setRenderHint(QPainter::SmoothPixmapTransform);
        layer.drawImage(target, logo);
    }
    painter.drawImage(0, 0, shading);
    return canvas;
}

namespace {
QStringList paletteStops(const UserSettings& settings) {
    const auto stops = ReminderPaletteColors::gradientHexes(settings.reminderColorPalette, settings.reminderCustomHex,
                                                            settings.reminderCustomHexSecondary);
    return QStringList(stops.begin(), stops.end());
}
}  // namespace

std::optional<QImage> DynamicAppIcon::render(const UserSettings& settings) {
    // The logo is requested at the logo rectangle's width rounded up, which is 504 pixels at the
    // default size.
    const QImage logo = AppLogo::image(int(std::ceil(logoRect().width())));
    return render(paletteStops(settings), logo);
}

void DynamicAppIcon::apply(const UserSettings& settings) {
    // A rendering takes tens of milliseconds and windows present the icon each
    // time they open: the same stops keep the icon already installed.
    static QStringList installedStops;
    // installedStops is a function-local static, so it is shared by all calls and holds the last
    // stops that produced an installed icon.
    const QStringList stops = paletteStops(settings);
    // When no window icon is set yet, the icon is rendered even if the stops match.
    if (stops == installedStops && !QGuiApplication::windowIcon().isNull()) return;
    const auto image = render(settings);
    // With fewer than two valid stops, both the current icon and the cache stay untouched, so the
    // next call tries again.
    if (!image) return;
    installedStops = stops;
    // KeepAspectRatio on a square image gives exactly 128 x 128.
    const QImage icon = image->scaled(installedSize, installedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QIcon windowIcon;
    // Both sizes go into one QIcon, so Qt can pick the closer pixmap for each place the icon
    // appears.
    windowIcon.addPixmap(QPixmap::fromImage(*image));
    windowIcon.addPixmap(QPixmap::fromImage(icon));
    QGuiApplication::setWindowIcon(windowIcon);
}

}  // namespace alignetta
