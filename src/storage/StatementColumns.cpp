/*
 * Reads typed values from the current row of a prepared SQLite statement and turns any mismatch
 * into a decoding DatabaseError through fail, which never returns. Each reader first checks the
 * column's SQLite storage class. When the value cannot be used, it calls requireNotNull first, so
 * a NULL reports "value is NULL" rather than the type message. columnIndex maps names to indexes,
 * and TextCache saves repeated UTF-8 decoding across rows.
 */
#include "storage/StatementColumns.h"

#include "platform/StoredForms.h"

#include <sqlite3.h>

#include <cmath>
#include <cstring>

namespace alignetta::columns {

void Reader::fail(const char* column, const QString& reason) const {
    throw DatabaseError::decoding(QLatin1String(table_), QLatin1String(column), reason);
}

bool Reader::isNull(int index) const { return sqlite3_column_type(s_, index) == SQLITE_NULL; }

void Reader::requireNotNull(int index, const char* column) const {
    if (isNull(index)) fail(column, QStringLiteral("value is NULL"));
}

double Reader::real(int index, const char* column) const {
    const int type = sqlite3_column_type(s_, index);
    // An INTEGER is converted to double here, so an integer column can be read as a real.
    if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) return sqlite3_column_double(s_, index);
    requireNotNull(index, column);
    fail(column, QStringLiteral("cannot read a number"));
}

std::int64_t Reader::integer(int index, const char* column) const {
    const int type = sqlite3_column_type(s_, index);
    if (type == SQLITE_INTEGER) return sqlite3_column_int64(s_, index);
    if (type == SQLITE_FLOAT) {
        const double value = sqlite3_column_double(s_, index);
        // 42.0 gives 42 and 42.5 fails; the 9e18 bound keeps the cast below the int64 limit of
        // about 9.22e18.
        if (std::trunc(value) == value && std::abs(value) < 9.0e18) return std::int64_t(value);
        fail(column, QStringLiteral("not a whole number"));
    }
    requireNotNull(index, column);
    fail(column, QStringLiteral("cannot read an integer"));
}

QByteArrayView Reader::textBytes(int index, const char* column) const {
    if (sqlite3_column_type(s_, index) != SQLITE_TEXT) {
        requireNotNull(index, column);
        fail(column, QStringLiteral("cannot read a text"));
    }
    // The view points into SQLite's own buffer, which stays valid only until the statement is
    // stepped or the column is read in another form.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s_, index));
    return QByteArrayView(text, sqlite3_column_bytes(s_, index));
}

UuidBytes Reader::uuidBytes(int index, const char* column) const {
    const int type = sqlite3_column_type(s_, index);
    UuidBytes bytes{};
    // A 16-byte BLOB is copied as raw bytes; other BLOBs and TEXT values are parsed by
    // uuidFromStored, then converted to RFC 4122 byte order.
    if (type == SQLITE_BLOB && sqlite3_column_bytes(s_, index) == 16) {
        std::memcpy(bytes.data(), sqlite3_column_blob(s_, index), 16);
        return bytes;
    }
    if (type == SQLITE_BLOB || type == SQLITE_TEXT) {
        const auto* data = static_cast<const char*>(sqlite3_column_blob(s_, index));
        if (auto uuid = stored::uuidFromStored(QByteArray(data, sqlite3_column_bytes(s_, index)))) {
            const QByteArray rfc = uuid->toRfc4122();
            std::memcpy(bytes.data(), rfc.constData(), 16);
            return bytes;
        }
    }
    requireNotNull(index, column);
    fail(column, QStringLiteral("cannot read a UUID"));
}

QUuid Reader::uuid(int index, const char* column) const {
    const UuidBytes bytes = uuidBytes(index, column);
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), 16));
}

std::int64_t Reader::dateMs(int index, const char* column) const {
    const QByteArrayView bytes = textBytes(index, column);
    const auto ms = stored::dateMsFromText(bytes);
    // The failure message quotes the stored text so the bad value shows in the error.
    if (!ms) fail(column, QStringLiteral("cannot read a date from \"%1\"").arg(QString::fromUtf8(bytes)));
    return *ms;
}

std::optional<std::int64_t> Reader::optionalDateMs(int index, const char* column) const {
    // NULL gives an empty optional; any other value follows dateMs's rules, so a non-text value
    // still fails.
    if (isNull(index)) return std::nullopt;
    return dateMs(index, column);
}

int columnIndex(sqlite3_stmt* statement, const char* name) {
    const int count = sqlite3_column_count(statement);
    for (int i = 0; i < count; ++i) {
        // Matching is case-insensitive, and the first column with the name wins.
        if (sqlite3_stricmp(sqlite3_column_name(statement, i), name) == 0) return i;
    }
    return -1;
}

const QString& TextCache::get(QByteArrayView bytes) {
    // The bytes are compared on every call, so rows that repeat a scope reuse one decoded QString;
    // the first call always decodes.
    if (!filled_ || bytes != QByteArrayView(bytes_)) {
        bytes_ = bytes.toByteArray();
        text_ = QString::fromUtf8(bytes_);
        filled_ = true;
    }
    return text_;
}

}  // namespace alignetta::columns
