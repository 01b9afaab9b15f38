#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace alignetta::backendTimestampFormatter {

// "2025-01-31T13:00:00.000Z": UTC with milliseconds, the form of every date
// the backend is sent.
QString string(const QDateTime& date);

// Reads that form; also a numeric offset instead of Z. Fractional seconds are
// required. None for anything else.
std::optional<QDateTime> date(const QString& text);

// The internet date-time without fractional seconds ("2025-01-31T12:00:00Z"
// or with a numeric offset), the second form downloads accept.
std::optional<QDateTime> dateWithoutFractionalSeconds(const QString& text);

}  // namespace alignetta::backendTimestampFormatter
