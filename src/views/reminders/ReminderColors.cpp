/*
 * Turns palette choices and hex texts into colours. HexColor::parse is the strict reading (six
 * digits only), used for the custom colours. colorFromHex is the lenient one, used on stored
 * stops. A palette becomes three "#RRGGBB" stops, either from a fixed table or derived from the
 * two custom colours. Those stops then become QColors and gradients. The strain badge takes its
 * own fixed two-colour gradient by severity band.
 */
#include "views/reminders/ReminderColors.h"

#include <cmath>
#include <cstdio>

namespace alignetta {

namespace {

// These must stay six-digit hex texts, because customHexes dereferences their parse result without
// a check.
constexpr const char* kDefaultCustomPrimary = "#FF9D70";
constexpr const char* kDefaultCustomSecondary = "#DB6F8E";

// Combining marks count as well, so a mark at either end is kept with its letter.
bool isAlphanumeric(QChar c) { return c.isLetterOrNumber() || c.isMark(); }

// Example: "  #ff9d70;" trims to "ff9d70"; text made only of symbols trims to empty.
QString trimmedToAlphanumerics(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && !isAlphanumeric(text[begin])) ++begin;
    while (end > begin && !isAlphanumeric(text[end - 1])) --end;
    return text.mid(begin, end - begin);
}

// The digits as an unsigned 64-bit number; nothing for an empty text, a
// character that is not a hex digit, or more than 64 bits.
std::optional<std::uint64_t> readHex(const QString& digits) {
    if (digits.isEmpty()) return std::nullopt;
    std::uint64_t value = 0;
    for (QChar c : digits) {
        int digit;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digit = c.unicode() - '0';
        else if (c >= QLatin1Char('a') && c <= QLatin1Char('f')) digit = c.unicode() - 'a' + 10;
        else if (c >= QLatin1Char('A') && c <= QLatin1Char('F')) digit = c.unicode() - 'A' + 10;
        else return std::nullopt;
        // The check is on the value, not the digit count. Leading zeros never fail, but a
        // seventeenth digit after sixteen F's would shift bits out, so it returns nothing instead.
        if (value >> 60 != 0) return std::nullopt;
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

QString hexText(double red, double green, double blue) {
    // std::round takes halves away from zero (127.5 gives 128).
    const auto channel = [](double c) { return static_cast<unsigned>(std::round(c * 255)); };
    char buffer[8];
    // Eight bytes hold "#", six digits and the terminator. Channels in 0 ... 1 stay within two
    // digits each.
    std::snprintf(buffer, sizeof buffer, "#%02X%02X%02X", channel(red), channel(green), channel(blue));
    return QString::fromLatin1(buffer);
}

std::array<QString, 3> customHexes(const QString& customHex, const QString& customHexSecondary) {
    // value_or's argument is evaluated on every call, so the defaults are parsed even when the
    // custom text is readable.
    const HexColor p = HexColor::parse(customHex).value_or(*HexColor::parse(QLatin1String(kDefaultCustomPrimary)));
    const HexColor s =
        HexColor::parse(customHexSecondary).value_or(*HexColor::parse(QLatin1String(kDefaultCustomSecondary)));
    // Worked examples on a 0.5 channel: lighten gives 0.5 + 0.5 × 0.18 = 0.59, darken gives 0.5 −
    // 0.04 = 0.46, and mix of 0.2 and 0.6 gives 0.4.
    const auto lighten = [](double c) { return c + (1 - c) * 0.18; };
    const auto mix = [](double a, double b) { return a + (b - a) * 0.5; };
    const auto darken = [](double c) { return c + (0 - c) * 0.08; };
    return {hexText(lighten(p.red), lighten(p.green), lighten(p.blue)),
            hexText(mix(p.red, s.red), mix(p.green, s.green), mix(p.blue, s.blue)),
            hexText(darken(s.red), darken(s.green), darken(s.blue))};
}

std::array<QString, 3> stops(const char* a, const char* b, const char* c) {
    return {QLatin1String(a), QLatin1String(b), QLatin1String(c)};
}

}  // namespace

std::optional<HexColor> HexColor::parse(const QString& text) {
    const QString digits = trimmedToAlphanumerics(text);
    // The length is checked before any reading, so an eight-digit text fails here even though
    // colorFromHex accepts it.
    if (digits.size() != 6) return std::nullopt;
    const auto value = readHex(digits);
    if (!value) return std::nullopt;
    // Each byte is divided by 255 into 0 ... 1; hexText multiplies by 255 again when writing stops
    // back out.
    return HexColor{static_cast<double>(*value >> 16 & 0xFF) / 255, static_cast<double>(*value >> 8 & 0xFF) / 255,
                    static_cast<double>(*value & 0xFF) / 255};
}

QColor colorFromHex(const QString& text) {
    // An empty or unreadable text reads as 0, which is black, and the masks drop every bit above
    // the low 24.
    const std::uint64_t value = readHex(trimmedToAlphanumerics(text)).value_or(0);
    return QColor(static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                  static_cast<int>(value & 0xFF));
}

namespace ReminderPaletteColors {

std::array<QString, 3> gradientHexes(ReminderColorPalette palette, const QString& customHex,
                                     const QString& customHexSecondary) {
    // The fixed stops are built once and shared.
    static const std::array<std::array<QString, 3>, 10> fixed = {
        stops("#84D8FF", "#A2C8FF", "#D6D1FF"),  // sky
        stops("#7EE6B4", "#71E6D1", "#7FD6FF"),  // mint
        stops("#FFB86B", "#FF8D83", "#F66BC8"),  // sunset
        stops("#FFE36E", "#C9F56A", "#79E198"),  // citrus
        stops("#63D8D3", "#5DB2F0", "#7F8BFF"),  // lagoon
        stops("#B98562", "#996A58", "#7B594D"),  // cocoa
        stops("#FFD0DF", "#F6A3C7", "#CC8BFF"),  // rose
        stops("#8AF5B2", "#75E1E7", "#6DA4FF"),  // aurora
        stops("#E1D2FF", "#C8BCFF", "#97A6FF"),  // lavender
        stops("#FBF9F1", "#FBF9F1", "#FBF9F1"),  // pebble
    };
    if (palette == ReminderColorPalette::custom) return customHexes(customHex, customHexSecondary);
    // The palette's value indexes the table, so the rows must follow the palette values from 0 up.
    // custom never reaches the index because it returns above.
    return fixed[static_cast<std::size_t>(static_cast<ReminderColorPalette::Value>(palette))];
}

std::array<QColor, 3> gradientColors(ReminderColorPalette palette, const QString& customHex,
                                     const QString& customHexSecondary) {
    const auto hexes = gradientHexes(palette, customHex, customHexSecondary);
    // The stops are always well-formed upper-case hex here, so the lenient reader gets exactly
    // their colour.
    return {colorFromHex(hexes[0]), colorFromHex(hexes[1]), colorFromHex(hexes[2])};
}

kit::LinearGradient linearGradient(ReminderColorPalette palette, const QString& customHex,
                                   const QString& customHexSecondary, QPointF start, QPointF end) {
    const auto colors = gradientColors(palette, customHex, customHexSecondary);
    return {{colors[0], colors[1], colors[2]}, start, end};
}

}  // namespace ReminderPaletteColors

kit::LinearGradient strainBadgeGradient(std::int64_t strain) {
    // red, and any severity not listed, leave the switch and take the red gradient below.
    switch (SeverityLevel::forStrain(strain)) {
    case SeverityLevel::green:
        return kit::LinearGradient::topLeadingToBottomTrailing(
            {colorFromHex(QStringLiteral("#7EE6B4")), colorFromHex(QStringLiteral("#46D98A"))});
    case SeverityLevel::yellow:
        return kit::LinearGradient::topLeadingToBottomTrailing(
            {colorFromHex(QStringLiteral("#FF856C")), colorFromHex(QStringLiteral("#FF5A4E"))});
    case SeverityLevel::red:
        break;
    }
    return kit::LinearGradient::topLeadingToBottomTrailing(
        {colorFromHex(QStringLiteral("#FF4D45")), colorFromHex(QStringLiteral("#D61F2C"))});
}

}  // namespace alignetta
