/*
 * Decodes the values of one database result row into typed results. Each Row shares a RowLayout
 * with the other rows of its result and finds a column by its exact name first, then by its
 * lowercased name. Every typed accessor goes through decodeRequired or decodeOptional, which call
 * one read function below. Those functions return nullopt with a reason, and the row turns that
 * into a DatabaseError::decoding that names the column's table. A missing column, a NULL in a
 * required read and a value of the wrong type all throw.
 */
#include "platform/Row.h"

#include "platform/DatabaseError.h"
#include "platform/StoredForms.h"

#include <cmath>

namespace alignetta {

namespace {

using Type = DatabaseValue::Type;

QString typeName(Type type) {
    switch (type) {
    case Type::null: return QStringLiteral("NULL");
    case Type::integer: return QStringLiteral("INTEGER");
    case Type::real: return QStringLiteral("REAL");
    case Type::text: return QStringLiteral("TEXT");
    case Type::blob: return QStringLiteral("BLOB");
    }
    return QString();
}

// E.g. a text value read as an integer gives "cannot read TEXT value as an integer".
QString cannotRead(const DatabaseValue& value, const char* as) {
    return QStringLiteral("cannot read %1 value as %2").arg(typeName(value.type()), QLatin1String(as));
}

// A real is accepted only when it is whole and in range: 3.0 gives 3, 3.5 is refused. The upper
// bound equals 2^63, one past the largest qint64, so it is excluded, while -2^63 itself fits.
std::optional<qint64> readInt64(const DatabaseValue& value, QString& reason) {
    if (value.type() == Type::integer) return value.integer();
    if (value.type() == Type::real) {
        const double real = value.real();
        // Whole numbers only, within the range that converts exactly.
        if (std::trunc(real) == real && real >= -9.2233720368547758e18 && real < 9.2233720368547758e18)
            return static_cast<qint64>(real);
    }
    reason = cannotRead(value, "an integer");
    return std::nullopt;
}

std::optional<double> readReal(const DatabaseValue& value, QString& reason) {
    if (value.type() == Type::real) return value.real();
    // Integers beyond 2^53 become the nearest double.
    if (value.type() == Type::integer) return static_cast<double>(value.integer());
    reason = cannotRead(value, "a number");
    return std::nullopt;
}

// Any non-zero number is true, e.g. 2 or 0.5; text is refused rather than parsed.
std::optional<bool> readBoolean(const DatabaseValue& value, QString& reason) {
    if (value.type() == Type::integer) return value.integer() != 0;
    if (value.type() == Type::real) return value.real() != 0.0;
    reason = cannotRead(value, "a Boolean");
    return std::nullopt;
}

std::optional<QString> readText(const DatabaseValue& value, QString& reason) {
    if (value.type() == Type::text) return value.text();
    reason = cannotRead(value, "text");
    return std::nullopt;
}

std::optional<QByteArray> readBlob(const DatabaseValue& value, QString& reason) {
    if (value.type() == Type::blob) return value.blob();
    reason = cannotRead(value, "a BLOB");
    return std::nullopt;
}

// Accepts the stored blob form or text; other types leave uuid empty, and the message then shows
// the value itself.
std::optional<QUuid> readUuid(const DatabaseValue& value, QString& reason) {
    std::optional<QUuid> uuid;
    if (value.type() == Type::blob) uuid = stored::uuidFromStored(value.blob());
    else if (value.type() == Type::text) uuid = stored::uuidFromText(value.text());
    if (!uuid) reason = cannotRead(value, "a UUID") + QStringLiteral(": ") + value.debugText();
    return uuid;
}

// Only text holds a date; a number is refused.
std::optional<QDateTime> readDate(const DatabaseValue& value, QString& reason) {
    std::optional<QDateTime> date;
    if (value.type() == Type::text) date = stored::dateFromText(value.text());
    if (!date) reason = cannotRead(value, "a date") + QStringLiteral(": ") + value.debugText();
    return date;
}

}  // namespace

Row::Row(std::shared_ptr<const RowLayout> layout, std::vector<DatabaseValue> values)
    : layout_(std::move(layout)), values_(std::move(values)) {}

// Returns -1 when neither lookup finds the column.
int Row::indexOf(const QString& column) const {
    const auto exact = layout_->indexByName.constFind(column);
    if (exact != layout_->indexByName.constEnd()) return *exact;
    const auto folded = layout_->indexByFoldedName.constFind(column.toLower());
    if (folded != layout_->indexByFoldedName.constEnd()) return *folded;
    return -1;
}

int Row::requireIndex(const QString& column) const {
    const int index = indexOf(column);
    if (index < 0) {
        // Name the table when every column of the row comes from the same one.
        QString table;
        // E.g. tables a, a give a; tables a, b or any empty entry give an empty table name.
        for (const QString& t : layout_->tables) {
            if (t.isEmpty() || (!table.isEmpty() && t != table)) {
                table.clear();
                break;
            }
            table = t;
        }
        throw DatabaseError::decoding(table, column, QStringLiteral("no such column in the row"));
    }
    return index;
}

// Always throws, with the table that the column at index came from.
void Row::fail(int index, const QString& column, const QString& reason) const {
    throw DatabaseError::decoding(layout_->tables.at(index), column, reason);
}

// The raw value, undecoded; a missing column still throws.
const DatabaseValue& Row::value(const QString& column) const { return values_[requireIndex(column)]; }

template <typename T, typename Decode>
std::optional<T> Row::decodeOptional(const QString& column, Decode decode) const {
    const int index = requireIndex(column);
    const DatabaseValue& value = values_[index];
    // NULL returns nullopt before decoding, so nullopt from an optional accessor always means
    // NULL; a value that fails to decode throws.
    if (value.isNull()) return std::nullopt;
    QString reason;
    std::optional<T> result = decode(value, reason);
    if (!result) fail(index, column, reason);
    return result;
}

template <typename T, typename Decode>
T Row::decodeRequired(const QString& column, const char* typeName, Decode decode) const {
    const int index = requireIndex(column);
    const DatabaseValue& value = values_[index];
    if (value.isNull()) fail(index, column, QStringLiteral("NULL where %1 is required").arg(QLatin1String(typeName)));
    QString reason;
    std::optional<T> result = decode(value, reason);
    if (!result) fail(index, column, reason);
    // fail always throws, so result holds a value by the time it is moved out.
    return std::move(*result);
}

// The name passed here appears in the NULL message, e.g. "NULL where an integer is required".
qint64 Row::int64(const QString& column) const { return decodeRequired<qint64>(column, "an integer", readInt64); }
std::optional<qint64> Row::optionalInt64(const QString& column) const {
    return decodeOptional<qint64>(column, readInt64);
}

double Row::real(const QString& column) const { return decodeRequired<double>(column, "a number", readReal); }
std::optional<double> Row::optionalReal(const QString& column) const {
    return decodeOptional<double>(column, readReal);
}

bool Row::boolean(const QString& column) const { return decodeRequired<bool>(column, "a Boolean", readBoolean); }
std::optional<bool> Row::optionalBoolean(const QString& column) const {
    return decodeOptional<bool>(column, readBoolean);
}

QString Row::text(const QString& column) const { return decodeRequired<QString>(column, "text", readText); }
std::optional<QString> Row::optionalText(const QString& column) const {
    return decodeOptional<QString>(column, readText);
}

QByteArray Row::blob(const QString& column) const { return decodeRequired<QByteArray>(column, "a BLOB", readBlob); }
std::optional<QByteArray> Row::optionalBlob(const QString& column) const {
    return decodeOptional<QByteArray>(column, readBlob);
}

QUuid Row::uuid(const QString& column) const { return decodeRequired<QUuid>(column, "a UUID", readUuid); }
std::optional<QUuid> Row::optionalUuid(const QString& column) const {
    return decodeOptional<QUuid>(column, readUuid);
}

QDateTime Row::date(const QString& column) const { return decodeRequired<QDateTime>(column, "a date", readDate); }
std::optional<QDateTime> Row::optionalDate(const QString& column) const {
    return decodeOptional<QDateTime>(column, readDate);
}

}  // namespace alignetta
