#include "platform/Database.h"

#include <QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

#include <limits>

namespace alignetta {

namespace {

// Handed to sqlite3_busy_timeout: a statement that finds the file locked by another connection
// retries for up to five seconds before failing with SQLITE_BUSY.
constexpr int kBusyTimeoutMs = 5000;
// Statements are kept prepared; texts built with varying lists would grow
// the cache without bound, so it is capped.
constexpr size_t kStatementCacheSize = 64;

QString columnText(sqlite3_stmt* statement, int column) {
    // The text is fetched before its byte count, the order in which the count matches the UTF-8
    // returned; SQL NULL gives a null QString.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

}  // namespace

// ---- TableDefinition ------------------------------------------------------

TableDefinition& TableDefinition::column(const QString& name, const QString& declaredType,
                                         ColumnConstraint constraint, std::optional<DatabaseValue> defaultValue) {
    columns_.push_back({name, declaredType, constraint, std::move(defaultValue)});
    return *this;
}

// Columns come out in the order column() appended them, each with at most one of PRIMARY KEY or
// NOT NULL. Names pass through quotedIdentifier, while the declared type is inserted unquoted as
// given.
QString TableDefinition::sql() const {
    QString sql = QStringLiteral("CREATE TABLE ");
    if (ifNotExists_) sql += QStringLiteral("IF NOT EXISTS ");
    sql += quotedIdentifier(name_) + QStringLiteral(" (");
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& column = columns_[i];
        if (i > 0) sql += QStringLiteral(", ");
        sql += quotedIdentifier(column.name) + u' ' + column.type;
        if (column.constraint == ColumnConstraint::primaryKey) sql += QStringLiteral(" PRIMARY KEY");
        if (column.constraint == ColumnConstraint::notNull) sql += QStringLiteral(" NOT NULL");
        if (column.defaultValue) sql += QStringLiteral(" DEFAULT ") + column.defaultValue->sqlLiteral();
    }
    sql += u')';
    return sql;
}

// ---- Database -------------------------------------------------------------

// Resets a cached statement and its bindings however the use ends.
class Database::Statement {
public:
    explicit Statement(sqlite3_stmt* statement) : statement_(statement) {}
    // queryOne stops stepping after one row; this reset ends that unfinished statement too, so the
    // cached copy can be stepped afresh on its next use.
    ~Statement() {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return statement_; }

private:
    sqlite3_stmt* statement_;
};

Database::~Database() {
    // Every cached statement is finalized before closing, since sqlite3_close_v2 defers the real
    // close while any statement remains.
    for (auto& entry : cache_) sqlite3_finalize(entry.second);
    cache_.clear();
    if (db_) sqlite3_close_v2(db_);
}

void Database::throwError(int code, const QString& sql) const {
    const int extended = db_ ? sqlite3_extended_errcode(db_) : code;
    const QString message = db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QString::fromUtf8(sqlite3_errstr(code));
    // The connection's extended code is used only when its low byte equals the code returned: rc
    // SQLITE_CONSTRAINT (19) with extended 2067 reports 2067. Without a connection the message
    // comes from sqlite3_errstr.
    throw DatabaseError::sqlite((extended & 0xff) == (code & 0xff) ? extended : code, message, sql);
}

// cache_ runs from least to most recently used: a hit moves to the back, a miss is prepared,
// checked to hold one statement and appended, and the front entry is finalized once 64 are held.
sqlite3_stmt* Database::prepare(const QString& sql) {
    // Most recently used first: a transaction repeats a few statements.
    for (auto it = cache_.rbegin(); it != cache_.rend(); ++it) {
        if (it->first == sql) {
            sqlite3_stmt* statement = it->second;
            if (it != cache_.rbegin()) {
                auto entry = std::move(*it);
                // std::next(it).base() is the forward iterator to the element that it points at.
                cache_.erase(std::next(it).base());
                cache_.push_back(std::move(entry));
            }
            return statement;
        }
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* statement = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(db_, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement,
                                      &tail);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        throwError(rc, sql);
    }
    // Text holding only whitespace or comments prepares without error but yields no statement.
    if (statement == nullptr) throw DatabaseError::misuse(QStringLiteral("no statement in: ") + sql);
    if (tail != nullptr && *tail != '\0') {
        // Anything after the first statement would be ignored silently.
        sqlite3_stmt* next = nullptr;
        const int nextRc = sqlite3_prepare_v2(db_, tail, -1, &next, nullptr);
        // Only whitespace or comments may follow, as in "SELECT 1; -- done"; a second statement,
        // or a tail that fails to parse, is refused.
        const bool more = nextRc != SQLITE_OK || next != nullptr;
        sqlite3_finalize(next);
        if (more) {
            sqlite3_finalize(statement);
            throw DatabaseError::misuse(QStringLiteral("more than one statement in: ") + sql);
        }
    }
    if (cache_.size() >= kStatementCacheSize) {
        sqlite3_finalize(cache_.front().second);
        cache_.erase(cache_.begin());
    }
    cache_.emplace_back(sql, statement);
    return statement;
}

void Database::bind(sqlite3_stmt* statement, const QString& sql, const Arguments& arguments) {
    const int expected = sqlite3_bind_parameter_count(statement);
    // Parameters are numbered from 1, so argument i binds index i + 1; a count that differs from
    // the statement's parameter count is misuse.
    if (expected != int(arguments.size())) {
        throw DatabaseError::misuse(
            QStringLiteral("%1 arguments for %2 parameters in: %3").arg(arguments.size()).arg(expected).arg(sql));
    }
    for (int i = 0; i < expected; ++i) {
        const DatabaseValue& value = arguments[size_t(i)];
        const int index = i + 1;
        int rc = SQLITE_OK;
        switch (value.type()) {
        case DatabaseValue::Type::null: rc = sqlite3_bind_null(statement, index); break;
        case DatabaseValue::Type::integer: rc = sqlite3_bind_int64(statement, index, value.integer()); break;
        case DatabaseValue::Type::real: rc = sqlite3_bind_double(statement, index, value.real()); break;
        case DatabaseValue::Type::text: {
            const QByteArray utf8 = value.text().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since utf8 is destroyed when this case
            // ends.
            rc = sqlite3_bind_text64(statement, index, utf8.constData(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case DatabaseValue::Type::blob: {
            const QByteArray& blob = value.blob();
            // A null pointer would bind NULL; an empty BLOB stays a BLOB.
            rc = blob.isEmpty() ? sqlite3_bind_zeroblob(statement, index, 0)
                                : sqlite3_bind_blob64(statement, index, blob.constData(),
                                                      sqlite3_uint64(blob.size()), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK) throwError(rc, sql);
    }
}

void Database::execute(const QString& sql, const Arguments& arguments) {
    Statement statement(prepare(sql));
    bind(statement.get(), sql, arguments);
    int rc;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) throwError(rc, sql);
}

std::vector<Row> Database::query(const QString& sql, const Arguments& arguments) {
    return fetch(sql, arguments, std::numeric_limits<size_t>::max());
}

std::vector<Row> Database::fetch(const QString& sql, const Arguments& arguments, size_t limit) {
    Statement statement(prepare(sql));
    sqlite3_stmt* s = statement.get();
    bind(s, sql, arguments);
    std::vector<Row> rows;
    std::shared_ptr<RowLayout> layout;
    const int count = sqlite3_column_count(s);
    int rc = SQLITE_DONE;
    // rc starts at SQLITE_DONE so a limit of zero returns nothing without stepping; when the limit
    // stops the loop rc is SQLITE_ROW, which is not an error.
    while (rows.size() < limit && (rc = sqlite3_step(s)) == SQLITE_ROW) {
        // The layout is built once, from the first row, and shared by every row; each name lookup
        // keeps the first column of that name, so in "SELECT a, a" both find column 0.
        if (!layout) {
            layout = std::make_shared<RowLayout>();
            for (int i = 0; i < count; ++i) {
                const QString name = QString::fromUtf8(sqlite3_column_name(s, i));
                const char* table = sqlite3_column_table_name(s, i);
                layout->names.push_back(name);
                layout->tables.push_back(table ? QString::fromUtf8(table) : QString());
                if (!layout->indexByName.contains(name)) layout->indexByName.insert(name, i);
                if (!layout->indexByFoldedName.contains(name.toLower())) layout->indexByFoldedName.insert(name.toLower(), i);
            }
        }
        std::vector<DatabaseValue> values;
        values.reserve(size_t(count));
        for (int i = 0; i < count; ++i) {
            switch (sqlite3_column_type(s, i)) {
            case SQLITE_INTEGER: values.emplace_back(qint64(sqlite3_column_int64(s, i))); break;
            case SQLITE_FLOAT: values.emplace_back(sqlite3_column_double(s, i)); break;
            case SQLITE_TEXT: values.emplace_back(columnText(s, i)); break;
            case SQLITE_BLOB: {
                const auto* data = static_cast<const char*>(sqlite3_column_blob(s, i));
                const int size = sqlite3_column_bytes(s, i);
                // sqlite3_column_blob gives a null pointer for a zero-length BLOB; QByteArray("")
                // keeps the value an empty but non-null array.
                values.emplace_back(data ? QByteArray(data, size) : QByteArray(""));
                break;
            }
            // SQL NULL becomes a default DatabaseValue.
            default: values.emplace_back(); break;
            }
        }
        rows.emplace_back(layout, std::move(values));
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throwError(rc, sql);
    return rows;
}

void Database::forEachRow(const QString& sql, const Arguments& arguments,
                          const std::function<void(sqlite3_stmt*)>& row) {
    Statement statement(prepare(sql));
    sqlite3_stmt* s = statement.get();
    bind(s, sql, arguments);
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) row(s);
    if (rc != SQLITE_DONE) throwError(rc, sql);
}

std::optional<Row> Database::queryOne(const QString& sql, const Arguments& arguments) {
    std::vector<Row> rows = fetch(sql, arguments, 1);
    if (rows.empty()) return std::nullopt;
    return std::move(rows.front());
}

// updateRow reads this right after its UPDATE, as the count of rows that statement touched.
qint64 Database::changes() const { return sqlite3_changes64(db_); }

qint64 Database::totalChanges() const { return sqlite3_total_changes64(db_); }

bool Database::tableExists(const QString& table) {
    // Only entries of type 'table' match, so views and indexes do not count; the name is compared
    // without regard to case.
    return queryOne(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"),
                    {table})
        .has_value();
}

std::vector<ColumnInfo> Database::columns(const QString& table) {
    const std::vector<Row> rows = query(
        QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?) ORDER BY cid"),
        {table});
    if (rows.empty()) {
        // The table-information list is empty for a missing table; report it
        // the way SQLite reports any statement on such a table.
        throw DatabaseError::sqlite(SQLITE_ERROR, QStringLiteral("no such table: ") + table);
    }
    std::vector<ColumnInfo> result;
    result.reserve(rows.size());
    for (const Row& row : rows) {
        // pk is 0 for a column outside the primary key and otherwise its 1-based position within
        // that key.
        result.push_back(ColumnInfo{row.text("name"), row.text("type"), row.boolean("notnull"),
                                    row.optionalText("dflt_value"), int(row.int64("pk"))});
    }
    return result;
}

QStringList Database::columnNames(const QString& table) {
    QStringList names;
    for (const ColumnInfo& column : columns(table)) names.append(column.name);
    return names;
}

std::vector<IndexInfo> Database::indexes(const QString& table) {
    std::vector<IndexInfo> result;
    const std::vector<Row> rows =
        query(QStringLiteral("SELECT name, \"unique\", origin, partial FROM pragma_index_list(?) ORDER BY name"),
              {table});
    for (const Row& row : rows) {
        IndexInfo info;
        info.name = row.text("name");
        info.unique = row.boolean("unique");
        info.origin = row.text("origin");
        info.partial = row.boolean("partial");
        for (const Row& column :
             query(QStringLiteral("SELECT name FROM pragma_index_info(?) ORDER BY seqno"), {info.name})) {
            info.columns.append(column.optionalText("name").value_or(QString()));
        }
        result.push_back(std::move(info));
    }
    return result;
}

void Database::create(const TableDefinition& table) { execute(table.sql()); }

void Database::createIndex(const QString& name, const QString& table, const QStringList& columns, bool unique,
                           bool ifNotExists) {
    QStringList quoted;
    for (const QString& column : columns) quoted.append(quotedIdentifier(column));
    QString sql = unique ? QStringLiteral("CREATE UNIQUE INDEX ") : QStringLiteral("CREATE INDEX ");
    if (ifNotExists) sql += QStringLiteral("IF NOT EXISTS ");
    sql += quotedIdentifier(name) + QStringLiteral(" ON ") + quotedIdentifier(table) + QStringLiteral(" (") +
           quoted.join(QStringLiteral(", ")) + u')';
    execute(sql);
}

// Remembered texts are keyed by table and ordered column names; at most 64 are kept, oldest
// dropped first. The reference returned is valid only until the next call, which may erase or
// reallocate.
const QString& Database::insertStatementText(const QString& table, const RecordValues& values) {
    // Batches insert many rows of one shape: reuse the text built for it.
    auto sameShape = [&](const InsertText& entry) {
        if (entry.table != table || entry.columns.size() != qsizetype(values.size())) return false;
        for (size_t i = 0; i < values.size(); ++i) {
            if (entry.columns[qsizetype(i)] != values[i].first) return false;
        }
        return true;
    };
    for (const InsertText& entry : insertTexts_) {
        if (sameShape(entry)) return entry.sql;
    }
    QStringList columns;
    QStringList names;
    QStringList placeholders;
    for (const auto& value : values) {
        columns.append(value.first);
        names.append(quotedIdentifier(value.first));
        placeholders.append(QStringLiteral("?"));
    }
    // For table t and values {(a, 1), (b, 2)}: INSERT INTO t (a, b) VALUES (?, ?), with both names
    // passed through quotedIdentifier.
    const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(quotedIdentifier(table), names.join(QStringLiteral(", ")),
                                 placeholders.join(QStringLiteral(", ")));
    if (insertTexts_.size() >= kStatementCacheSize) insertTexts_.erase(insertTexts_.begin());
    insertTexts_.push_back({table, columns, sql});
    return insertTexts_.back().sql;
}

void Database::insert(const QString& table, const RecordValues& values) {
    // No values would give an empty column list, which is not valid SQL.
    if (values.empty()) throw DatabaseError::misuse(QStringLiteral("insert without columns into ") + table);
    Arguments arguments;
    arguments.reserve(values.size());
    for (const auto& value : values) arguments.push_back(value.second);
    execute(insertStatementText(table, values), arguments);
}

bool Database::updateRow(const QString& table, const RecordValues& values, const QString& keyColumn) {
    const DatabaseValue* key = nullptr;
    QStringList assignments;
    Arguments arguments;
    arguments.reserve(values.size() + 1);
    for (const auto& [column, value] : values) {
        // The key column is left out of the assignments and bound last, for the WHERE; with values
        // {(id, 7), (name, "x")} and key id the UPDATE sets name and binds ("x", 7).
        if (column == keyColumn) {
            key = &value;
            continue;
        }
        assignments.append(quotedIdentifier(column) + QStringLiteral(" = ?"));
        arguments.push_back(value);
    }
    if (key == nullptr) throw DatabaseError::misuse(QStringLiteral("record for %1 has no %2").arg(table, keyColumn));
    arguments.push_back(*key);
    if (assignments.isEmpty()) {
        // Nothing but the key: the row only has to exist.
        return queryOne(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?").arg(quotedIdentifier(table),
                                                                          quotedIdentifier(keyColumn)),
                        {*key})
            .has_value();
    }
    execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3 = ?")
                .arg(quotedIdentifier(table), assignments.join(QStringLiteral(", ")), quotedIdentifier(keyColumn)),
            arguments);
    return changes() > 0;
}

void Database::update(const QString& table, const RecordValues& values, const QString& keyColumn) {
    // No matching row becomes recordNotFound, naming the key's value.
    if (!updateRow(table, values, keyColumn)) {
        for (const auto& [column, value] : values) {
            if (column == keyColumn) throw DatabaseError::recordNotFound(table, value.debugText());
        }
    }
}

void Database::save(const QString& table, const RecordValues& values, const QString& keyColumn) {
    // When no row matched, the insert uses every value, key included.
    if (!updateRow(table, values, keyColumn)) insert(table, values);
}

// ---- DatabaseQueue --------------------------------------------------------

namespace {

// A new database file is made owner-only before SQLite opens it; SQLite gives
// its -wal and -shm files the same permissions.
void createPrivateFile(const QString& path) {
    // Skipped for an empty path, which SQLite opens as a temporary database, for ":memory:" and
    // for an existing file. O_EXCL leaves alone a file that appears in between, and any failure is
    // left for SQLite's own open.
    if (path.isEmpty() || path == QLatin1String(":memory:") || QFile::exists(path)) return;
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

}  // namespace

DatabaseQueue::DatabaseQueue(const QString& path, const Admission& admit) : path_(path) {
    createPrivateFile(path);
    sqlite3* raw = nullptr;
    const QByteArray utf8 = path.toUtf8();
    const int rc = sqlite3_open_v2(utf8.constData(), &raw,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    // Wrapped before rc is checked, since sqlite3_open_v2 may hand back a handle even on failure;
    // the wrapper provides the message and closes the handle as the throw unwinds.
    db_.reset(new Database(raw));
    if (rc != SQLITE_OK) db_->throwError(rc, QString());
    // Calls then return extended codes directly, and throwError compares their low byte with the
    // connection's.
    sqlite3_extended_result_codes(raw, 1);
    sqlite3_busy_timeout(raw, kBusyTimeoutMs);
    if (admit) admit(*db_);
    // Reading the journal mode also proves that the file is a database.
    db_->query(QStringLiteral("PRAGMA journal_mode = WAL"));
    // In WAL mode NORMAL keeps every committed transaction through a crash
    // of the process; only a power loss may undo the last ones. FULL would
    // wait for the disk at every commit, several times a minute.
    db_->execute(QStringLiteral("PRAGMA synchronous = NORMAL"));
}

DatabaseQueue::~DatabaseQueue() = default;

bool DatabaseQueue::isInTransactionOnThisThread() const {
    std::unique_lock lock(mutex_, std::try_to_lock);
    // try_lock fails while another thread holds the mutex; on the thread that holds it, it locks
    // again as transaction's nested path does, and depth_ tells whether a transaction runs.
    return lock.owns_lock() && depth_ > 0;
}

void DatabaseQueue::transaction(Mode mode, const std::function<void(Database&)>& body) {
    std::lock_guard lock(mutex_);
    Database& db = *db_;
    // A read inside a write is allowed; an exception from a nested body propagates to the outer
    // body, and if nothing catches it the whole transaction rolls back.
    if (depth_ > 0) {
        // Same thread (the lock is held): join the running transaction.
        if (mode == Mode::write && mode_ == Mode::read)
            throw DatabaseError::misuse(QStringLiteral("a write cannot run inside a read"));
        ++depth_;
        struct Leave {
            int& depth;
            ~Leave() { --depth; }
        } leave{depth_};
        body(db);
        return;
    }

    // query_only is a connection setting, so any write in a read body fails with an error.
    if (mode == Mode::read) db.execute(QStringLiteral("PRAGMA query_only = 1"));
    struct Restore {
        DatabaseQueue& queue;
        Mode mode;
        ~Restore() {
            queue.depth_ = 0;
            if (mode == Mode::read) sqlite3_exec(queue.db_->handle(), "PRAGMA query_only = 0", nullptr, nullptr, nullptr);
        }
    } restore{*this, mode};

    // IMMEDIATE takes the write lock at BEGIN, waiting up to the busy timeout, so a write body
    // cannot fail later when its read lock must be upgraded.
    db.execute(mode == Mode::write ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN DEFERRED"));
    depth_ = 1;
    mode_ = mode;
    try {
        body(db);
        if (sqlite3_get_autocommit(db.handle()))
            throw DatabaseError::misuse(QStringLiteral("the transaction was ended inside its own body"));
        db.execute(QStringLiteral("COMMIT"));
    } catch (...) {
        // Rolled back only while a transaction is still open; the exception is then passed on
        // unchanged.
        if (!sqlite3_get_autocommit(db.handle())) sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace alignetta
