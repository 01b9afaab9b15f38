/*
 * Builds the toolkit's single exception type through named factories. Each factory fills in its
 * kind, message and context fields and then calls updateWhat, so the text that what() returns
 * always matches those fields. A field set after that call would be missing from the text, which
 * is why setMigrationIdentifier renders the text again.
 */
#include "platform/DatabaseError.h"

#include <utility>

namespace alignetta {

DatabaseError::DatabaseError(Kind kind, QString message) : kind_(kind), message_(std::move(message)) {}

DatabaseError DatabaseError::sqlite(int resultCode, const QString& message, const QString& sql) {
    DatabaseError error(Kind::sqlite, message);
    error.resultCode_ = resultCode;
    error.sql_ = sql;
    // sql_ must be assigned before this call, because updateWhat adds an " in: <sql>" suffix only
    // when sql_ is non-empty.
    error.updateWhat();
    return error;
}

DatabaseError DatabaseError::recordNotFound(const QString& table, const QString& key) {
    // The key appears only in the message text; table() reports the table but there is no accessor
    // for the key.
    DatabaseError error(Kind::recordNotFound, QStringLiteral("no row in %1 with key %2").arg(table, key));
    error.table_ = table;
    error.updateWhat();
    return error;
}

DatabaseError DatabaseError::decoding(const QString& table, const QString& column, const QString& reason) {
    // An empty table drops the "of table" part: decoding("", "startedAt", "bad date") gives
    // "column startedAt: bad date".
    const QString where = table.isEmpty() ? QStringLiteral("column %1").arg(column)
                                          : QStringLiteral("column %1 of table %2").arg(column, table);
    DatabaseError error(Kind::decoding, QStringLiteral("%1: %2").arg(where, reason));
    error.table_ = table;
    error.column_ = column;
    error.updateWhat();
    return error;
}

DatabaseError DatabaseError::misuse(const QString& message) {
    DatabaseError error(Kind::misuse, message);
    error.updateWhat();
    return error;
}

DatabaseError DatabaseError::migration(const QString& message) {
    DatabaseError error(Kind::migration, message);
    error.updateWhat();
    return error;
}

// The text is rendered again so that what() ends with "[migration <identifier>]" from now on.
void DatabaseError::setMigrationIdentifier(const QString& identifier) {
    migrationIdentifier_ = identifier;
    updateWhat();
}

QString DatabaseError::description() const {
    switch (kind_) {
    case Kind::sqlite: return QStringLiteral("The database reported an error.");
    case Kind::recordNotFound: return QStringLiteral("The record to update does not exist.");
    case Kind::decoding: return QStringLiteral("A stored value could not be decoded.");
    case Kind::misuse: return QStringLiteral("The database was used in a way it does not allow.");
    case Kind::migration: return QStringLiteral("A database migration failed.");
    }
    // This is reached only for a Kind value that is none of the enumerators.
    return QString();
}

// For example, sqlite(19, "UNIQUE constraint failed", "INSERT ...") gives "The database reported
// an error. UNIQUE constraint failed (code 19) in: INSERT ...".
void DatabaseError::updateWhat() {
    QString text = description() + QStringLiteral(" ") + message_;
    if (kind_ == Kind::sqlite) text += QStringLiteral(" (code %1)").arg(resultCode_);
    if (!migrationIdentifier_.isEmpty()) text += QStringLiteral(" [migration %1]").arg(migrationIdentifier_);
    if (!sql_.isEmpty()) text += QStringLiteral(" in: ") + sql_;
    // The text is kept as a std::string member so the pointer that what() returns stays valid for
    // as long as the error exists.
    what_ = text.toStdString();
}

}  // namespace alignetta
