#pragma once

#include "platform/DatabaseValue.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

namespace alignetta {

// The shape of a query's result: column names and, where SQLite knows it,
// the table each column comes from. Shared by every row of one query.
struct RowLayout {
    std::vector<QString> names;
    std::vector<QString> tables;
    QHash<QString, int> indexByName;      // exact names
    QHash<QString, int> indexByFoldedName;  // SQLite names are case-insensitive
};

// One fetched row. Decoding is strict: a column that is missing, NULL for a
// non-optional read, or of a form the type cannot take throws a decoding
// DatabaseError that names the column and its table. The optional reads turn
// NULL into nothing but still throw for a missing column (a misspelt name is a
// fault, not an absent value) and for a value of the wrong form.
class Row {
public:
    Row(std::shared_ptr<const RowLayout> layout, std::vector<DatabaseValue> values);

    int columnCount() const { return int(values_.size()); }
    QString columnName(int index) const { return layout_->names.at(index); }
    bool hasColumn(const QString& column) const { return indexOf(column) >= 0; }

    // The raw value; throws when the column is missing.
    const DatabaseValue& value(const QString& column) const;
    const DatabaseValue& value(int index) const { return values_.at(index); }
    bool isNull(const QString& column) const { return value(column).isNull(); }

    // INTEGER, or a REAL holding a whole number.
    qint64 int64(const QString& column) const;
    std::optional<qint64> optionalInt64(const QString& column) const;
    // INTEGER or REAL.
    double real(const QString& column) const;
    std::optional<double> optionalReal(const QString& column) const;
    // INTEGER or REAL: zero is false, anything else true.
    bool boolean(const QString& column) const;
    std::optional<bool> optionalBoolean(const QString& column) const;
    // TEXT only.
    QString text(const QString& column) const;
    std::optional<QString> optionalText(const QString& column) const;
    // BLOB only.
    QByteArray blob(const QString& column) const;
    std::optional<QByteArray> optionalBlob(const QString& column) const;
    // A 16-byte BLOB, or the 36-character text form (any case).
    QUuid uuid(const QString& column) const;
    std::optional<QUuid> optionalUuid(const QString& column) const;
    // TEXT "yyyy-MM-dd HH:mm:ss.SSS" or "yyyy-MM-dd HH:mm:ss", UTC.
    QDateTime date(const QString& column) const;
    std::optional<QDateTime> optionalDate(const QString& column) const;

private:
    int indexOf(const QString& column) const;
    int requireIndex(const QString& column) const;
    [[noreturn]] void fail(int index, const QString& column, const QString& reason) const;

    template <typename T, typename Decode>
    std::optional<T> decodeOptional(const QString& column, Decode decode) const;
    template <typename T, typename Decode>
    T decodeRequired(const QString& column, const char* typeName, Decode decode) const;

    std::shared_ptr<const RowLayout> layout_;
    std::vector<DatabaseValue> values_;
};

}  // namespace alignetta
