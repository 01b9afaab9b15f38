#pragma once

#include "platform/DatabaseError.h"
#include "platform/DatabaseValue.h"
#include "platform/Row.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The database toolkit: one SQLite connection (`Database`) used only through
// a `DatabaseQueue`, which serialises every caller and wraps each access in a
// transaction. Every value goes into SQL as a bound parameter; statement text
// is always a constant of the code.
//
//   DatabaseQueue queue(path);
//   queue.write([&](Database& db) {
//       db.execute("INSERT INTO sessions (id, startedAt) VALUES (?, ?)", {session.id, session.startedAt});
//   });
//   auto rows = queue.read([&](Database& db) { return db.query("SELECT * FROM sessions"); });
namespace alignetta {

using Arguments = std::vector<DatabaseValue>;
// A record's columns and values, in the record's field order.
using RecordValues = std::vector<std::pair<QString, DatabaseValue>>;

// One column of a table, as SQLite's table information lists it.
struct ColumnInfo {
    QString name;
    QString declaredType;  // as written in the definition, e.g. "DOUBLE"
    bool notNull = false;
    std::optional<QString> defaultValue;  // the default's SQL text, e.g. "'inferred'"
    int primaryKeyPosition = 0;           // 0 when not part of the primary key
};

// One index of a table.
struct IndexInfo {
    QString name;
    bool unique = false;
    bool partial = false;
    QString origin;       // "c" created by CREATE INDEX, "pk" / "u" made by SQLite
    QStringList columns;  // in index order
};

enum class ColumnConstraint { none, primaryKey, notNull };

// Builds one CREATE TABLE statement: columns in the order added, each as
// name, declared type, then PRIMARY KEY or NOT NULL, then DEFAULT.
class TableDefinition {
public:
    explicit TableDefinition(QString name) : name_(std::move(name)) {}
    TableDefinition& ifNotExists(bool value = true) {
        ifNotExists_ = value;
        return *this;
    }
    // The default is written into the definition as a constant literal.
    TableDefinition& column(const QString& name, const QString& declaredType,
                            ColumnConstraint constraint = ColumnConstraint::none,
                            std::optional<DatabaseValue> defaultValue = std::nullopt);
    QString sql() const;

private:
    struct Column {
        QString name;
        QString type;
        ColumnConstraint constraint;
        std::optional<DatabaseValue> defaultValue;
    };
    QString name_;
    bool ifNotExists_ = false;
    std::vector<Column> columns_;
};

// The connection, handed to the functions that run inside a transaction of
// a DatabaseQueue. Not thread-safe on its own; never keep it past the call.
class Database {
public:
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Runs one statement. Throws DatabaseError when SQLite refuses it, when
    // the text holds more than one statement or when the number of arguments
    // differs from the number of parameters.
    void execute(const QString& sql, const Arguments& arguments = {});
    // All rows of one statement.
    std::vector<Row> query(const QString& sql, const Arguments& arguments = {});
    // The first row of one statement, or nothing.
    std::optional<Row> queryOne(const QString& sql, const Arguments& arguments = {});
    // Steps through the rows of one statement, handing each to `row` while
    // it is current, without building Row values: for scans too large to
    // hold. Read the columns with sqlite3_column_*.
    void forEachRow(const QString& sql, const Arguments& arguments, const std::function<void(sqlite3_stmt*)>& row);
    // Rows inserted, updated or deleted by the last statement.
    qint64 changes() const;
    // Rows inserted, updated or deleted through this connection since it
    // was opened, rolled-back ones included.
    qint64 totalChanges() const;

    // Table information. columns() throws the SQLite error "no such table: X"
    // for a table that does not exist.
    bool tableExists(const QString& table);
    std::vector<ColumnInfo> columns(const QString& table);
    QStringList columnNames(const QString& table);
    std::vector<IndexInfo> indexes(const QString& table);

    void create(const TableDefinition& table);
    void createIndex(const QString& name, const QString& table, const QStringList& columns, bool unique,
                     bool ifNotExists = false);

    // Record writes. insert: a new row with exactly these columns (a clash
    // with a key fails with SQLite's constraint error). update: every given
    // column of the row whose `keyColumn` equals the record's value; throws
    // a record-not-found error when there is none. save: update, else insert.
    void insert(const QString& table, const RecordValues& values);
    void update(const QString& table, const RecordValues& values, const QString& keyColumn = QStringLiteral("id"));
    void save(const QString& table, const RecordValues& values, const QString& keyColumn = QStringLiteral("id"));

    sqlite3* handle() const { return db_; }

private:
    friend class DatabaseQueue;
    explicit Database(sqlite3* db) : db_(db) {}

    class Statement;
    sqlite3_stmt* prepare(const QString& sql);
    std::vector<Row> fetch(const QString& sql, const Arguments& arguments, size_t limit);
    void bind(sqlite3_stmt* statement, const QString& sql, const Arguments& arguments);
    [[noreturn]] void throwError(int code, const QString& sql) const;
    // Returns whether the update found its row.
    bool updateRow(const QString& table, const RecordValues& values, const QString& keyColumn);

    // The INSERT statement for rows of this table with exactly these columns.
    const QString& insertStatementText(const QString& table, const RecordValues& values);

    sqlite3* db_ = nullptr;
    std::vector<std::pair<QString, sqlite3_stmt*>> cache_;  // most recently used last
    struct InsertText {
        QString table;
        QStringList columns;
        QString sql;
    };
    std::vector<InsertText> insertTexts_;
};

// One connection on one file, shared by callers on any thread. Each read or
// write runs alone, on the caller's thread, while others wait. A read or
// write started inside another one on the same thread joins it: its work
// commits or rolls back with the outer transaction.
class DatabaseQueue {
public:
    // Looks at a freshly opened file before anything is written to it;
    // throws (DatabaseError) to refuse the file.
    using Admission = std::function<void(Database&)>;

    // Opens (creating when missing, owner-only) the database file, in WAL
    // mode with a busy timeout. Throws DatabaseError when the file cannot
    // be opened or is not a database. `admit`, when given, runs first, while
    // the file is still exactly as found: when it throws, the file is closed
    // unchanged and its error reaches the caller.
    explicit DatabaseQueue(const QString& path, const Admission& admit = {});
    ~DatabaseQueue();
    DatabaseQueue(const DatabaseQueue&) = delete;
    DatabaseQueue& operator=(const DatabaseQueue&) = delete;

    QString path() const { return path_; }

    // A read-only transaction: writing inside it fails.
    template <typename F>
    auto read(F&& body) {
        return run(Mode::read, std::forward<F>(body));
    }
    // BEGIN IMMEDIATE ... COMMIT; any exception rolls the whole transaction
    // back and reaches the caller unchanged.
    template <typename F>
    auto write(F&& body) {
        return run(Mode::write, std::forward<F>(body));
    }

    // Whether the calling thread is inside a read or write of this queue.
    bool isInTransactionOnThisThread() const;

private:
    enum class Mode { read, write };

    template <typename F>
    auto run(Mode mode, F&& body) {
        using Result = std::invoke_result_t<F&, Database&>;
        if constexpr (std::is_void_v<Result>) {
            transaction(mode, [&](Database& db) { body(db); });
        } else {
            std::optional<Result> result;
            transaction(mode, [&](Database& db) { result.emplace(body(db)); });
            return std::move(*result);
        }
    }
    void transaction(Mode mode, const std::function<void(Database&)>& body);

    QString path_;
    std::unique_ptr<Database> db_;
    mutable std::recursive_mutex mutex_;
    // Guarded by mutex_.
    int depth_ = 0;
    Mode mode_ = Mode::read;
};

}  // namespace alignetta
