#pragma once

#include "platform/DatabaseError.h"
#include "platform/Row.h"

#include <QString>

#include <optional>

// Helpers for the record codecs: strict enumeration columns and optional
// fields whose column may be missing altogether.
namespace alignetta::rowcoding {

// The column's raw text converted with the enumeration's constructor. A text
// that is no raw value fails the row, naming the enumeration and the text.
template <typename Enum>
Enum enumeration(const Row& row, const char* table, const QString& column) {
    const QString text = row.text(column);
    if (auto value = Enum::fromRawValue(text)) return *value;
    throw DatabaseError::decoding(QLatin1String(table), column,
                                  QStringLiteral("cannot initialize %1 from invalid raw value \"%2\"")
                                      .arg(QLatin1String(Enum::typeName()), text));
}

// Optional fields decode as absent when the column is NULL or missing.
inline std::optional<QDateTime> optionalDate(const Row& row, const QString& column) {
    return row.hasColumn(column) ? row.optionalDate(column) : std::nullopt;
}
inline std::optional<double> optionalReal(const Row& row, const QString& column) {
    return row.hasColumn(column) ? row.optionalReal(column) : std::nullopt;
}
inline std::optional<QString> optionalText(const Row& row, const QString& column) {
    return row.hasColumn(column) ? row.optionalText(column) : std::nullopt;
}

}  // namespace alignetta::rowcoding
