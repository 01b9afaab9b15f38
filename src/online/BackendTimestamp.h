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

}  // namespace alignetta::backendTimestampFormatter
