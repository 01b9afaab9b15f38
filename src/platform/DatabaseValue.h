#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <concepts>
#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace alignetta {

// One SQLite value: NULL, INTEGER, REAL, TEXT or BLOB. Values of the app's own
// types convert to their stored forms: a Boolean to 0 or 1, a UUID to its
// 16-byte BLOB, a date to UTC text "yyyy-MM-dd HH:mm:ss.SSS", an empty
// optional to NULL.
class DatabaseValue {
public:
    enum class Type { null, integer, real, text, blob };

    DatabaseValue() = default;
    DatabaseValue(std::nullptr_t) {}
    DatabaseValue(std::nullopt_t) {}
    DatabaseValue(bool value) : storage_(qint64(value ? 1 : 0)) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    DatabaseValue(T value) : storage_(static_cast<qint64>(value)) {}
    template <std::floating_point T>
    DatabaseValue(T value) : storage_(static_cast<double>(value)) {}
    DatabaseValue(const QString& value) : storage_(value) {}
    DatabaseValue(QString&& value) : storage_(std::move(value)) {}
    DatabaseValue(const char* utf8) : storage_(QString::fromUtf8(utf8)) {}
    DatabaseValue(const QByteArray& blob) : storage_(blob) {}
    // The 16-byte BLOB.
    DatabaseValue(const QUuid& uuid);
    // UTC text with milliseconds; throws DatabaseError (misuse) for an invalid date.
    DatabaseValue(const QDateTime& date);
    template <typename T>
    DatabaseValue(const std::optional<T>& value) {
        if (value) *this = DatabaseValue(*value);
    }

    Type type() const { return static_cast<Type>(storage_.index()); }
    bool isNull() const { return type() == Type::null; }

    // Raw accessors; each requires the matching type().
    qint64 integer() const { return std::get<qint64>(storage_); }
    double real() const { return std::get<double>(storage_); }
    const QString& text() const { return std::get<QString>(storage_); }
    const QByteArray& blob() const { return std::get<QByteArray>(storage_); }

    // The value as an SQL literal, for the rare statement text that must hold
    // a constant (a column default): text is quoted with quotes doubled,
    // BLOBs are X'..', reals keep a decimal point.
    QString sqlLiteral() const;

    // For messages: the value as a person would read it (UUID BLOBs as text).
    QString debugText() const;

    friend bool operator==(const DatabaseValue&, const DatabaseValue&) = default;

private:
    std::variant<std::monostate, qint64, double, QString, QByteArray> storage_;
};

// Double-quoted SQL identifier, embedded quotes doubled.
QString quotedIdentifier(const QString& name);

}  // namespace alignetta
