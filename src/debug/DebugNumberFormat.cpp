#include "debug/DebugNumberFormat.h"

#include <charconv>

namespace alignetta::debugformat {

QString fixed(double value, int decimals) {
    // std::to_chars with a precision prints exactly what printf does in the C
    // locale, and never looks at a locale.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString signedFixed3(double value) {
    const QString text = fixed(value, 3);
    return text.startsWith(u'-') ? text : u'+' + text;
}

QString meanAndDeviation(double mean, double stdDev) {
    return fixed(mean, 3) + QStringLiteral(" \u00B1 ") + fixed(stdDev, 3);
}

QString range(double minimum, double maximum) {
    return u'[' + fixed(minimum, 3) + QStringLiteral("\u2013") + fixed(maximum, 3) + u']';
}

}  // namespace alignetta::debugformat
