#pragma once

#include <QString>

namespace alignetta::debugformat {

// The debug tables' number texts. Each equals what the printf format in its
// comment prints in the C locale: a full stop as the decimal separator,
// whatever the process or Qt locale says. Pure functions, any thread.

QString fixed(double value, int decimals);             // "%.<decimals>f"
QString signedFixed3(double value);                    // "%+.3f"
QString meanAndDeviation(double mean, double stdDev);  // "%.3f ± %.3f"
QString range(double minimum, double maximum);         // "[%.3f–%.3f]" (en dash, no blanks)

inline constexpr const char16_t* kMissing = u"\u2014";  // an em dash

}  // namespace alignetta::debugformat
