#pragma once

#include "platform/Database.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>

// Strict reads of the current row of a statement stepped with
// Database::forEachRow, by column index, with the same rules as the toolkit's
// Row: NULL fails a required value, numbers take INTEGER or REAL (integers a
// whole REAL too), texts and dates take TEXT only, UUIDs a 16-byte BLOB or
// the 36-character text form. A failure is a decoding DatabaseError naming
// the table and column.
namespace alignetta::columns {

using UuidBytes = std::array<unsigned char, 16>;

class Reader {
public:
    Reader(sqlite3_stmt* statement, const char* table) : s_(statement), table_(table) {}

    bool isNull(int index) const;
    double real(int index, const char* column) const;
    std::int64_t integer(int index, const char* column) const;
    QByteArrayView textBytes(int index, const char* column) const;
    UuidBytes uuidBytes(int index, const char* column) const;
    QUuid uuid(int index, const char* column) const;
    std::int64_t dateMs(int index, const char* column) const;
    std::optional<std::int64_t> optionalDateMs(int index, const char* column) const;

    [[noreturn]] void fail(const char* column, const QString& reason) const;

private:
    void requireNotNull(int index, const char* column) const;

    sqlite3_stmt* s_;
    const char* table_;
};

// The index of each named column in the statement's result; -1 when absent.
int columnIndex(sqlite3_stmt* statement, const char* name);

// A text column's value as a QString, reusing the previous one while the
// bytes repeat (rows of one query mostly share their scope and device).
class TextCache {
public:
    const QString& get(QByteArrayView bytes);

private:
    QByteArray bytes_;
    QString text_;
    bool filled_ = false;
};

}  // namespace alignetta::columns
