#pragma once

#include <QString>

#include <exception>
#include <string>

namespace alignetta {

// The one error of the database toolkit. `kind()` says what went wrong;
// `message()` carries SQLite's own message (e.g. "no such table: sessions")
// or the toolkit's detail.
class DatabaseError : public std::exception {
public:
    enum class Kind {
        sqlite,          // SQLite refused: resultCode() holds its extended code
        recordNotFound,  // an update found no row with the record's key
        decoding,        // a stored value could not be read as the asked type
        misuse,          // the toolkit was used in a way it does not allow
        migration,       // a migration failed with an error of its own
    };

    static DatabaseError sqlite(int resultCode, const QString& message, const QString& sql = {});
    static DatabaseError recordNotFound(const QString& table, const QString& key);
    static DatabaseError decoding(const QString& table, const QString& column, const QString& reason);
    static DatabaseError misuse(const QString& message);
    static DatabaseError migration(const QString& message);

    Kind kind() const { return kind_; }
    // Extended SQLite result code for `sqlite`, 0 otherwise.
    int resultCode() const { return resultCode_; }
    QString message() const { return message_; }
    QString sql() const { return sql_; }
    // For decoding and record-not-found errors: where it happened.
    QString table() const { return table_; }
    QString column() const { return column_; }
    // Set when the error stopped a migration run.
    QString migrationIdentifier() const { return migrationIdentifier_; }
    void setMigrationIdentifier(const QString& identifier);

    // Fixed English text for the kind.
    QString description() const;
    // Description, message and context in one line, for logs and test output.
    const char* what() const noexcept override { return what_.c_str(); }

private:
    DatabaseError(Kind kind, QString message);
    void updateWhat();

    Kind kind_;
    int resultCode_ = 0;
    QString message_;
    QString sql_;
    QString table_;
    QString column_;
    QString migrationIdentifier_;
    std::string what_;
};

}  // namespace alignetta
