/*
 * Builds the kit's fonts and colours. The family is chosen once, on first use, from a short
 * candidate list, and every font of any style goes through one builder that rounds the size to
 * whole pixels, turns hinting off and prefers antialiasing. Each text style maps to a size and
 * weight; the colour helpers build white or black at an opacity or scale an existing alpha.
 */
#include "views/kit/Theme.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <cmath>

namespace alignetta::kit {

namespace {

// Measured at 40 px so small width differences show; digits 1 to 9 must each match the advance of
// 0 within 0.01 px.
bool hasFixedWidthDigits(const QString& family) {
    QFont probe(family);
    probe.setPixelSize(40);
    const QFontMetricsF metrics(probe);
    const qreal first = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (std::abs(metrics.horizontalAdvance(QLatin1Char(digit)) - first) > 0.01) return false;
    }
    return true;
}

QString chooseFamily() {
    // If no candidate is installed with even digits, the desktop's general font family is used.
    const QStringList installed = QFontDatabase::families();
    for (const char* candidate : {"Open Sans", "Noto Sans", "DejaVu Sans"}) {
        const QString family = QString::fromLatin1(candidate);
        if (installed.contains(family) && hasFixedWidthDigits(family)) return family;
    }
    return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace

TextStyleSpec textStyleSpec(TextStyle style) {
    switch (style) {
    case TextStyle::body: return {13, QFont::Normal};
    case TextStyle::subheadline: return {11, QFont::Normal};
    case TextStyle::caption: return {10, QFont::Normal};
    case TextStyle::caption2: return {10, QFont::Normal};
    case TextStyle::headline: return {13, QFont::DemiBold};
    case TextStyle::title3: return {15, QFont::Normal};
    case TextStyle::title2: return {17, QFont::Normal};
    }
    // Reached only for a value outside the listed enumerators.
    return {13, QFont::Normal};
}

QString fontFamily() {
    // Function-local static: chosen on the first call only; that call queries the font database,
    // so it needs a running Qt application.
    static const QString family = chooseFamily();
    return family;
}

QFont font(TextStyle style) {
    const auto spec = textStyleSpec(style);
    return font(spec.pixelSize, spec.weight);
}

QFont font(TextStyle style, QFont::Weight weight) { return font(textStyleSpec(style).pixelSize, weight); }

QFont font(qreal pixelSize, QFont::Weight weight, FontDesign /*design*/) {
    // No installed family has a rounded cut; every design uses the kit family.
    QFont result(fontFamily());
    // Example: 16.5 rounds to 17; a size under 0.5 would round to 0 and is raised to 1, since the
    // pixel size must be positive.
    result.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
    result.setWeight(weight);
    result.setHintingPreference(QFont::PreferNoHinting);
    result.setStyleStrategy(QFont::PreferAntialias);
    return result;
}

QColor white(qreal opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }

QColor black(qreal opacity) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)); }

QColor withOpacity(QColor color, qreal opacity) {
    // Multiplies rather than replaces: label (alpha 217, about 0.85) at 0.5 becomes about 0.43.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

}  // namespace alignetta::kit
