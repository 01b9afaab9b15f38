#pragma once

#include "platform/Database.h"
#include "platform/DatabaseError.h"
#include "platform/Row.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <concepts>
#include <cstdint>
#include <optional>

// The record codecs. A record lists its fields once, in field order, in
// `forEachField(record, visit)`, calling visit(column, field) for each; the
// encoder and the strict decoder below are built from that list.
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

template <typename T>
concept RawValueEnum = requires(const T& value, const QString& text) {
    { value.rawValue() } -> std::same_as<QString>;
    { T::fromRawValue(text) } -> std::same_as<std::optional<T>>;
};

// Enumerations are written as their raw text, everything else in the
// toolkit's stored form.
template <typename T>
DatabaseValue encodeField(const T& value) {
    if constexpr (RawValueEnum<T>) {
        return DatabaseValue(value.rawValue());
    } else {
        return DatabaseValue(value);
    }
}

inline void decodeField(const Row& row, const char*, const QString& column, QUuid& field) { field = row.uuid(column); }
inline void decodeField(const Row& row, const char*, const QString& column, QDateTime& field) {
    field = row.date(column);
}
inline void decodeField(const Row& row, const char*, const QString& column, QString& field) {
    field = row.text(column);
}
inline void decodeField(const Row& row, const char*, const QString& column, std::int64_t& field) {
    field = row.int64(column);
}
inline void decodeField(const Row& row, const char*, const QString& column, double& field) {
    field = row.real(column);
}
inline void decodeField(const Row& row, const char*, const QString& column, bool& field) {
    field = row.boolean(column);
}
inline void decodeField(const Row& row, const char*, const QString& column, std::optional<QDateTime>& field) {
    field = optionalDate(row, column);
}
inline void decodeField(const Row& row, const char*, const QString& column, std::optional<double>& field) {
    field = optionalReal(row, column);
}
inline void decodeField(const Row& row, const char*, const QString& column, std::optional<QString>& field) {
    field = optionalText(row, column);
}
template <RawValueEnum Enum>
void decodeField(const Row& row, const char* table, const QString& column, Enum& field) {
    field = enumeration<Enum>(row, table, column);
}

template <typename Record>
RecordValues encodeRecord(const Record& record) {
    RecordValues values;
    Record::forEachField(record, [&values](const char* column, const auto& field) {
        values.emplace_back(QLatin1String(column), encodeField(field));
    });
    return values;
}

// Decodes the fields in field order; the first one that fails throws.
template <typename Record>
Record decodeRecord(const Row& row) {
    Record record;
    Record::forEachField(record, [&row](const char* column, auto& field) {
        decodeField(row, Record::databaseTableName, QLatin1String(column), field);
    });
    return record;
}

}  // namespace alignetta::rowcoding
