/*
 * Turns UUIDs and dates into their stored forms through the stored:: helpers. It also renders any
 * value as SQL literal text or as readable text for messages, and quotes identifiers.
 */
#include "platform/DatabaseValue.h"

#include "platform/DatabaseError.h"
#include "platform/StoredForms.h"

#include <charconv>
#include <cmath>

namespace alignetta {

DatabaseValue::DatabaseValue(const QUuid& uuid) : storage_(stored::uuidBlob(uuid)) {}

DatabaseValue::DatabaseValue(const QDateTime& date) {
    // The date is checked before conversion, so an invalid QDateTime never becomes stored text.
    if (!date.isValid()) throw DatabaseError::misuse(QStringLiteral("an invalid date cannot be stored"));
    storage_ = stored::dateText(date);
}

QString DatabaseValue::sqlLiteral() const {
    switch (type()) {
    case Type::null: return QStringLiteral("NULL");
    case Type::integer: return QString::number(integer());
    case Type::real: {
        const double value = real();
        if (std::isnan(value)) return QStringLiteral("NULL");  // SQLite stores NaN as NULL
        if (std::isinf(value)) return value > 0 ? QStringLiteral("9e999") : QStringLiteral("-9e999");
        char buffer[64];
        // Without a precision argument, to_chars writes the shortest text that reads back as
        // exactly the same double.
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        QString text = QString::fromLatin1(buffer, result.ptr - buffer);
        // For 3.0, to_chars writes "3", which becomes "3.0" so that SQL reads the literal as REAL
        // and not INTEGER.
        if (!text.contains(u'.') && !text.contains(u'e')) text += QStringLiteral(".0");
        return text;
    }
    case Type::text: {
        QString escaped = text();
        // O'Brien becomes 'O''Brien'.
        escaped.replace(u'\'', QStringLiteral("''"));
        return u'\'' + escaped + u'\'';
    }
    // QByteArray::toHex writes lowercase digits, so the bytes 0x01 0xAB become X'01ab'.
    case Type::blob: return QStringLiteral("X'") + QString::fromLatin1(blob().toHex()) + u'\'';
    }
    return QString();
}

QString DatabaseValue::debugText() const {
    switch (type()) {
    case Type::null: return QStringLiteral("NULL");
    case Type::blob:
        // Any 16-byte BLOB is shown as UUID text, whether or not it came from a QUuid.
        if (blob().size() == 16) return stored::uuidLowerText(QUuid::fromRfc4122(blob()));
        return sqlLiteral();
    case Type::text: return text();
    default: return sqlLiteral();
    }
}

// a"b becomes "a""b".
QString quotedIdentifier(const QString& name) {
    QString escaped = name;
    escaped.replace(u'"', QStringLiteral("\"\""));
    return u'"' + escaped + u'"';
}

}  // namespace alignetta
