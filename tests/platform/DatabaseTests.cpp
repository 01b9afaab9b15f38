/*
 * Exercises the SQLite layer through DatabaseQueue, whose read and write calls hand a body a
 * Database connection and return its result: how each value type is bound and stored, how
 * statements are checked before they run, how strict Row decoding names table and column, and how
 * write transactions roll back, join when nested on one thread and serialise across threads. Most
 * tests share a fixture that opens a fresh file in a temporary folder; failures arrive as
 * DatabaseError with a kind, an SQLite result code and, for decoding, the table and column.
 */
#include "platform/Database.h"
#include "platform/StoredForms.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QFile>

#include <sqlite3.h>

#include <atomic>
#include <limits>
#include <stdexcept>
#include <thread>

using namespace alignetta;

namespace {

class DatabaseTest : public ::testing::Test {
protected:
    // Members start in declaration order, so the folder exists before the queue opens its file,
    // and they end in reverse, so the queue closes before the folder is removed.
    test::TemporaryDirectory dir;
    QString path = dir.filePath("test.db");
    DatabaseQueue queue{path};

    // COUNT always yields one row, so dereferencing the optional row from queryOne is sound here.
    qint64 count(const QString& table) {
        return queue.read([&](Database& db) {
            return db.queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM ") + table)->int64("n");
        });
    }

    // The table most tests use: amount defaults to 0 and note may be NULL.
    void createItems() {
        queue.write([](Database& db) {
            db.create(TableDefinition("items")
                          .column("id", "TEXT", ColumnConstraint::primaryKey)
                          .column("name", "TEXT", ColumnConstraint::notNull)
                          .column("amount", "INTEGER", ColumnConstraint::notNull, 0)
                          .column("note", "TEXT"));
        });
    }
};

// Returns the DatabaseError that f throws; if f returns normally, the test is marked failed and a
// misuse error is returned so the caller's checks still run. Other exception types pass through.
template <typename F>
DatabaseError captureError(F&& f) {
    try {
        f();
    } catch (const DatabaseError& error) {
        return error;
    }
    ADD_FAILURE() << "no DatabaseError thrown";
    return DatabaseError::misuse("none");
}

}  // namespace

TEST_F(DatabaseTest, EveryValueTypeIsBoundAndStoredInItsForm) {
    const QUuid uuid = QUuid::createUuid();
    // Milliseconds are kept: 42 ms appears as .042 in the stored text.
    const QDateTime date(QDate(2026, 3, 8), QTime(7, 5, 9, 42), Qt::UTC);
    const QString text = QString::fromUtf8("caf\xc3\xa9 \xf0\x9f\x99\x82 \"x\" 'y'");
    // The explicit length keeps the leading zero byte.
    const QByteArray blob("\x00\x01\x02\xff", 4);
    const Arguments values = {DatabaseValue(),
                              std::numeric_limits<qint64>::max(),
                              std::numeric_limits<qint64>::min(),
                              42,
                              2.5,
                              text,
                              blob,
                              QByteArray(),
                              true,
                              false,
                              uuid,
                              date,
                              std::optional<int>(),
                              std::optional<QUuid>(uuid)};
    // Storage class SQLite reports for each value: Booleans become integers, a UUID a blob, a date
    // text, an empty QByteArray a zero-length blob, and an empty optional NULL.
    const char* expectedTypes[] = {"null", "integer", "integer", "integer", "real", "text", "blob",
                                   "blob", "integer", "integer", "blob",    "text", "null", "blob"};
    queue.write([&](Database& db) {
        db.execute("CREATE TABLE v (i INTEGER PRIMARY KEY, x)");
        // Each value is bound as a parameter with i as its key, so ordering by i lines rows up
        // with values.
        for (size_t i = 0; i < values.size(); ++i) db.execute("INSERT INTO v (i, x) VALUES (?, ?)", {int(i), values[i]});
    });
    const auto rows = queue.read([](Database& db) { return db.query("SELECT x, typeof(x) AS t, length(x) AS n FROM v ORDER BY i"); });
    ASSERT_EQ(rows.size(), values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].text("t"), QLatin1String(expectedTypes[i]));
        EXPECT_EQ(rows[i].value("x"), values[i]);
    }
    EXPECT_EQ(queue.read([](Database& db) { return db.queryOne("SELECT i FROM v ORDER BY i DESC")->int64("i"); }),
              qint64(values.size() - 1));
    // The UUID is stored as its 16 raw bytes rather than as text.
    EXPECT_EQ(rows[10].int64("n"), 16);  // UUID: 16 bytes
    EXPECT_EQ(rows[10].uuid("x"), uuid);
    // Dates are written in UTC as yyyy-MM-dd HH:mm:ss.zzz.
    EXPECT_EQ(rows[11].text("x"), QStringLiteral("2026-03-08 07:05:09.042"));
    EXPECT_EQ(rows[11].date("x"), date);
    EXPECT_TRUE(rows[8].boolean("x"));
    EXPECT_FALSE(rows[9].boolean("x"));
    EXPECT_EQ(rows[5].text("x"), text);
    EXPECT_EQ(rows[6].blob("x"), blob);
    EXPECT_EQ(rows[7].blob("x"), QByteArray());
    // A zero-length blob is not NULL.
    EXPECT_FALSE(rows[7].isNull("x"));
}

TEST_F(DatabaseTest, QuoteLadenTextStaysDataNotSql) {
    createItems();
    // Mixes quotes, a statement separator and a comment marker; bound as a value it must come back
    // unchanged and leave both rows in place.
    const QString hostile = QStringLiteral("x'); DROP TABLE items; --\"; DELETE FROM items WHERE '1'='1");
    const QUuid id = QUuid::createUuid();
    queue.write([&](Database& db) {
        db.insert("items", {{"id", id}, {"name", hostile}, {"amount", 1}});
        db.insert("items", {{"id", QUuid::createUuid()}, {"name", "other"}, {"amount", 2}});
    });
    const auto row = queue.read([&](Database& db) { return db.queryOne("SELECT * FROM items WHERE name = ?", {hostile}); });
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ(row->uuid("id"), id);
    EXPECT_EQ(row->text("name"), hostile);
    EXPECT_EQ(count("items"), 2);

    // A table name is a value too when the table information is read.
    const auto error = captureError([&] { queue.read([&](Database& db) { db.columns("items; DROP TABLE items"); }); });
    EXPECT_EQ(error.message(), QStringLiteral("no such table: items; DROP TABLE items"));
    EXPECT_EQ(count("items"), 2);

    // Text defaults frozen into a definition are quoted.
    queue.write([&](Database& db) {
        // The default is written into the CREATE statement itself, so it has to be quoted there; a
        // row inserted without s gets it back intact.
        db.create(TableDefinition("t").column("id", "TEXT", ColumnConstraint::primaryKey).column("s", "TEXT", ColumnConstraint::notNull, hostile));
        db.execute("INSERT INTO t (id) VALUES (1)");
    });
    EXPECT_EQ(queue.read([](Database& db) { return db.queryOne("SELECT s FROM t")->text("s"); }), hostile);
    EXPECT_EQ(count("items"), 2);
}

TEST_F(DatabaseTest, StatementMisuseIsRefused) {
    createItems();
    struct Case {
        const char* name;
        std::function<void(Database&)> body;
    };
    // Each body breaks a rule checked before SQLite runs anything: more than one statement, a
    // parameter count unlike the placeholder count, or no statement at all.
    const Case cases[] = {
        {"two statements", [](Database& db) { db.execute("DELETE FROM items; DROP TABLE items"); }},
        {"too few arguments", [](Database& db) { db.execute("DELETE FROM items WHERE id = ? AND name = ?", {1}); }},
        {"too many arguments", [](Database& db) { db.query("SELECT * FROM items", {1}); }},
        {"empty", [](Database& db) { db.execute("  "); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = captureError([&] { queue.write(c.body); });
        EXPECT_EQ(error.kind(), DatabaseError::Kind::misuse);
    }
    // The two-statement case did not drop the table, so the check runs before any part of the text
    // executes.
    EXPECT_TRUE(queue.read([](Database& db) { return db.tableExists("items"); }));
    // A trailing semicolon and comment are one statement.
    queue.write([](Database& db) { db.execute("DELETE FROM items; -- all of them\n"); });
}

TEST_F(DatabaseTest, StrictDecodingNamesTableAndColumn) {
    createItems();
    queue.write([](Database& db) {
        // X'00' is a one-byte blob in a TEXT column, which a uuid read must refuse.
        db.execute("INSERT INTO items (id, name, amount, note) VALUES (X'00', 'n', 3, NULL)");
        db.execute("CREATE TABLE loose (a, b)");
        db.execute("INSERT INTO loose (a, b) VALUES ('text', 2.5)");
    });
    const Row row = *queue.read([](Database& db) { return db.queryOne("SELECT * FROM items"); });
    // c is an expression with no source table, so its errors carry an empty table name.
    const Row loose = *queue.read([](Database& db) { return db.queryOne("SELECT a, b, a || 'x' AS c FROM loose"); });

    struct Case {
        const char* name;
        std::function<void()> read;
        const char* table;
        const char* column;
    };
    // Missing columns fail even through optional reads: an optional read covers NULL, not absence.
    const Case cases[] = {
        {"NULL for required text", [&] { row.text("note"); }, "items", "note"},
        {"NULL for required date", [&] { row.date("note"); }, "items", "note"},
        {"missing column", [&] { row.int64("amounts"); }, "items", "amounts"},
        {"missing column, optional read", [&] { (void)row.optionalText("notes"); }, "items", "notes"},
        {"one-byte uuid", [&] { row.uuid("id"); }, "items", "id"},
        {"text as integer", [&] { loose.int64("a"); }, "loose", "a"},
        {"fraction as integer", [&] { loose.int64("b"); }, "loose", "b"},
        {"number as text", [&] { loose.text("b"); }, "loose", "b"},
        {"text as date", [&] { (void)loose.optionalDate("a"); }, "loose", "a"},
        {"text as Boolean", [&] { loose.boolean("a"); }, "loose", "a"},
        {"expression column", [&] { loose.int64("c"); }, "", "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto error = captureError(c.read);
        EXPECT_EQ(error.kind(), DatabaseError::Kind::decoding);
        EXPECT_EQ(error.table(), QLatin1String(c.table));
        EXPECT_EQ(error.column(), QLatin1String(c.column));
        // The message text names the column as well.
        EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QLatin1String(c.column)));
    }

    EXPECT_EQ(row.optionalText("note"), std::nullopt);
    EXPECT_EQ(row.optionalDate("note"), std::nullopt);
    EXPECT_EQ(row.int64("amount"), 3);
    // An integer may be read as a real, though a fractional real may not be read as an integer.
    EXPECT_EQ(row.real("amount"), 3.0);
    EXPECT_EQ(row.int64("AMOUNT"), 3);  // SQLite column names ignore case
    EXPECT_EQ(loose.real("b"), 2.5);
}

TEST_F(DatabaseTest, UuidDecodingAcceptsTheTextForm) {
    const QUuid uuid = QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001"));
    queue.write([](Database& db) {
        db.execute("CREATE TABLE u (i INTEGER, id TEXT)");
        // The same UUID as lowercase text, uppercase text and a blob all decode to one value.
        db.execute("INSERT INTO u VALUES (1, '00000000-0000-0000-0000-000000000001')");
        db.execute("INSERT INTO u VALUES (2, ?)", {QStringLiteral("00000000-0000-0000-0000-000000000001").toUpper()});
        db.execute("INSERT INTO u VALUES (3, ?)", {QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000001"))});
    });
    for (const Row& row : queue.read([](Database& db) { return db.query("SELECT id FROM u ORDER BY i"); }))
        EXPECT_EQ(row.uuid("id"), uuid);
    // Selecting by the stored form finds only the BLOB row.
    EXPECT_EQ(queue.read([&](Database& db) { return db.query("SELECT i FROM u WHERE id = ?", {uuid}); }).size(), 1u);
}

TEST_F(DatabaseTest, WriteRollsBackOnAnyExceptionAndPassesItOn) {
    createItems();
    struct Boom : std::runtime_error {
        Boom() : std::runtime_error("boom") {}
    };
    // The body's own exception type reaches the caller unchanged after its insert is undone.
    EXPECT_THROW(queue.write([](Database& db) {
        db.insert("items", {{"id", QUuid::createUuid()}, {"name", "a"}, {"amount", 1}});
        throw Boom();
    }),
                 Boom);
    EXPECT_EQ(count("items"), 0);

    // A failing statement fails the transaction with SQLite's error.
    const QUuid id = QUuid::createUuid();
    const auto error = captureError([&] {
        queue.write([&](Database& db) {
            db.insert("items", {{"id", id}, {"name", "a"}, {"amount", 1}});
            // The second insert reuses the id, so the whole transaction, first insert included, is
            // rolled back.
            db.insert("items", {{"id", id}, {"name", "b"}, {"amount", 2}});
        });
    });
    EXPECT_EQ(error.kind(), DatabaseError::Kind::sqlite);
    // resultCode is SQLite's extended code, which here names the primary-key constraint.
    EXPECT_EQ(error.resultCode(), SQLITE_CONSTRAINT_PRIMARYKEY);
    EXPECT_EQ(count("items"), 0);

    // And the queue is usable afterwards.
    queue.write([&](Database& db) { db.insert("items", {{"id", id}, {"name", "a"}, {"amount", 1}}); });
    EXPECT_EQ(count("items"), 1);
}

TEST_F(DatabaseTest, HelperCalledInsideATransactionJoinsIt) {
    createItems();
    // Calling write on a thread already inside a write joins the outer transaction rather than
    // starting its own.
    auto helper = [&](const QString& name) {
        // A routine that opens its own write when called alone.
        queue.write([&](Database& db) { db.insert("items", {{"id", QUuid::createUuid()}, {"name", name}, {"amount", 1}}); });
    };
    EXPECT_THROW(queue.write([&](Database& db) {
        db.insert("items", {{"id", QUuid::createUuid()}, {"name", "outer"}, {"amount", 1}});
        helper("inner");
        // The inner write is visible inside the outer transaction...
        EXPECT_EQ(db.queryOne("SELECT COUNT(*) AS n FROM items")->int64("n"), 2);
        EXPECT_TRUE(queue.isInTransactionOnThisThread());
        throw std::runtime_error("undo both");
    }),
                 std::runtime_error);
    // ...and rolled back with it.
    EXPECT_EQ(count("items"), 0);
    EXPECT_FALSE(queue.isInTransactionOnThisThread());

    queue.write([&](Database& db) {
        db.insert("items", {{"id", QUuid::createUuid()}, {"name", "outer"}, {"amount", 1}});
        helper("inner");
        // A read nested in a write sees that transaction's uncommitted rows.
        queue.read([](Database& inner) { EXPECT_EQ(inner.queryOne("SELECT COUNT(*) AS n FROM items")->int64("n"), 2); });
    });
    EXPECT_EQ(count("items"), 2);
}

TEST_F(DatabaseTest, ReadsCannotWrite) {
    createItems();
    // A write started inside a read is refused as misuse.
    const auto nested = captureError([&] { queue.read([&](Database&) { queue.write([](Database&) {}); }); });
    EXPECT_EQ(nested.kind(), DatabaseError::Kind::misuse);
    const auto direct = captureError([&] {
        queue.read([](Database& db) { db.insert("items", {{"id", 1}, {"name", "a"}}); });
    });
    EXPECT_EQ(direct.kind(), DatabaseError::Kind::sqlite);
    // Masking with 0xff reduces the extended code to its primary code.
    EXPECT_EQ(direct.resultCode() & 0xff, SQLITE_READONLY);
    EXPECT_EQ(count("items"), 0);
    // The connection writes again after a read.
    queue.write([](Database& db) { db.insert("items", {{"id", 1}, {"name", "a"}}); });
    EXPECT_EQ(count("items"), 1);
}

TEST_F(DatabaseTest, ABodyThatEndsItsOwnTransactionIsRefused) {
    createItems();
    const auto error = captureError([&] {
        queue.write([](Database& db) {
            db.insert("items", {{"id", 1}, {"name", "a"}});
            // Ending the transaction inside the body is misuse; the row inserted before it is not
            // kept, as the later count of 1 shows.
            db.execute("ROLLBACK");
        });
    });
    EXPECT_EQ(error.kind(), DatabaseError::Kind::misuse);
    queue.write([](Database& db) { db.insert("items", {{"id", 2}, {"name", "b"}}); });
    EXPECT_EQ(count("items"), 1);
}

TEST_F(DatabaseTest, WritersOnManyThreadsAreSerialised) {
    queue.write([](Database& db) {
        db.execute("CREATE TABLE counter (id INTEGER PRIMARY KEY, value INTEGER NOT NULL)");
        db.execute("INSERT INTO counter VALUES (1, 0)");
    });
    constexpr int kThreads = 8;
    constexpr int kWrites = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // 8 threads times 50 writes; with serialised writes the counter ends at exactly 400.
        threads.emplace_back([&] {
            for (int i = 0; i < kWrites; ++i) {
                try {
                    // Read, then write what was read plus one: interleaving would lose updates.
                    queue.write([](Database& db) {
                        const qint64 value = db.queryOne("SELECT value FROM counter WHERE id = 1")->int64("value");
                        // The yield widens the gap between read and update so that interleaved
                        // writers would lose increments.
                        std::this_thread::yield();
                        db.execute("UPDATE counter SET value = ? WHERE id = 1", {value + 1});
                    });
                    queue.read([](Database& db) { db.query("SELECT * FROM counter"); });
                } catch (...) {
                    ++failures;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(queue.read([](Database& db) { return db.queryOne("SELECT value FROM counter")->int64("value"); }),
              kThreads * kWrites);
}

TEST_F(DatabaseTest, TableInformation) {
    queue.write([](Database& db) {
        db.create(TableDefinition("baselines")
                      .column("id", "TEXT", ColumnConstraint::primaryKey)
                      .column("createdAt", "DATETIME", ColumnConstraint::notNull)
                      .column("noseZNormalized", "DOUBLE", ColumnConstraint::notNull, 0.0)
                      .column("ratio", "DOUBLE", ColumnConstraint::notNull, 0.15)
                      .column("count", "INTEGER", ColumnConstraint::notNull, 30)
                      .column("isActive", "BOOLEAN", ColumnConstraint::notNull, false)
                      .column("coverage", "TEXT", ColumnConstraint::notNull, "inferred")
                      .column("json", "TEXT"));
        // The second call, with its last flag set, meets an index that already exists and still
        // succeeds.
        db.createIndex("baselines_created_unique", "baselines", {"createdAt", "coverage"}, true);
        db.createIndex("baselines_created_unique", "baselines", {"createdAt", "coverage"}, true, true);
        // A column added afterwards comes last in column order.
        db.execute("ALTER TABLE baselines ADD COLUMN landmarkCoverageScore REAL NOT NULL DEFAULT 0.0");
    });
    const auto columns = queue.read([](Database& db) { return db.columns("baselines"); });
    struct Expected {
        const char* name;
        const char* type;
        bool notNull;
        std::optional<QString> defaultValue;
        int pk;
    };
    // Defaults come back as SQL text: false as 0, text with its quotes. A TEXT primary key is not
    // implied NOT NULL, and pk is the column's position in the key, 0 when outside it.
    const Expected expected[] = {
        {"id", "TEXT", false, std::nullopt, 1},
        {"createdAt", "DATETIME", true, std::nullopt, 0},
        {"noseZNormalized", "DOUBLE", true, QStringLiteral("0.0"), 0},
        {"ratio", "DOUBLE", true, QStringLiteral("0.15"), 0},
        {"count", "INTEGER", true, QStringLiteral("30"), 0},
        {"isActive", "BOOLEAN", true, QStringLiteral("0"), 0},
        {"coverage", "TEXT", true, QStringLiteral("'inferred'"), 0},
        {"json", "TEXT", false, std::nullopt, 0},
        {"landmarkCoverageScore", "REAL", true, QStringLiteral("0.0"), 0},
    };
    ASSERT_EQ(columns.size(), std::size(expected));
    for (size_t i = 0; i < columns.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(columns[i].name, QLatin1String(expected[i].name));
        EXPECT_EQ(columns[i].declaredType, QLatin1String(expected[i].type));
        EXPECT_EQ(columns[i].notNull, expected[i].notNull);
        EXPECT_EQ(columns[i].defaultValue, expected[i].defaultValue);
        EXPECT_EQ(columns[i].primaryKeyPosition, expected[i].pk);
    }
    // Table names match regardless of case.
    EXPECT_EQ(queue.read([](Database& db) { return db.columnNames("BASELINES"); }).size(), 9);

    const auto indexes = queue.read([](Database& db) { return db.indexes("baselines"); });
    ASSERT_EQ(indexes.size(), 2u);  // ours and the primary key's
    EXPECT_EQ(indexes[0].name, QStringLiteral("baselines_created_unique"));
    EXPECT_TRUE(indexes[0].unique);
    EXPECT_FALSE(indexes[0].partial);
    // Origin c marks an index made by CREATE INDEX, pk one SQLite made for the primary key.
    EXPECT_EQ(indexes[0].origin, QStringLiteral("c"));
    EXPECT_EQ(indexes[0].columns, QStringList({"createdAt", "coverage"}));
    EXPECT_EQ(indexes[1].origin, QStringLiteral("pk"));

    // A missing table is an SQLite error for columns() but simply false for tableExists.
    const auto missing = captureError([&] { queue.read([](Database& db) { db.columns("nothing"); }); });
    EXPECT_EQ(missing.kind(), DatabaseError::Kind::sqlite);
    EXPECT_EQ(missing.message(), QStringLiteral("no such table: nothing"));
    EXPECT_FALSE(queue.read([](Database& db) { return db.tableExists("nothing"); }));

    // Defaults apply to rows that leave the columns out.
    queue.write([](Database& db) { db.insert("baselines", {{"id", 1}, {"createdAt", QDateTime::currentDateTimeUtc()}}); });
    const Row row = *queue.read([](Database& db) { return db.queryOne("SELECT * FROM baselines"); });
    EXPECT_EQ(row.real("ratio"), 0.15);
    EXPECT_EQ(row.text("coverage"), QStringLiteral("inferred"));
    EXPECT_FALSE(row.boolean("isActive"));

    // A unique index refuses a second row with the same values.
    const auto duplicate = captureError([&] {
        queue.write([](Database& db) {
            // Gives the existing row the same createdAt, so the new row, with default coverage,
            // matches it on both index columns.
            db.execute("UPDATE baselines SET createdAt = '2026-01-01 00:00:00.000'");
            db.insert("baselines", {{"id", 2}, {"createdAt", "2026-01-01 00:00:00.000"}});
        });
    });
    EXPECT_EQ(duplicate.resultCode(), SQLITE_CONSTRAINT_UNIQUE);
}

TEST_F(DatabaseTest, UpdateNeedsItsRowAndSaveInsertsOrUpdates) {
    createItems();
    const QUuid id = QUuid::createUuid();
    const auto notFound = captureError([&] {
        // update on a missing row throws recordNotFound naming the table and carrying the id as
        // lowercase text.
        queue.write([&](Database& db) { db.update("items", {{"id", id}, {"name", "a"}, {"amount", 1}}); });
    });
    EXPECT_EQ(notFound.kind(), DatabaseError::Kind::recordNotFound);
    EXPECT_EQ(notFound.table(), QStringLiteral("items"));
    EXPECT_TRUE(notFound.message().contains(stored::uuidLowerText(id)));
    EXPECT_EQ(count("items"), 0);

    // save inserts when the id is new and updates when it exists, so the count stays 1; nullptr
    // writes NULL.
    queue.write([&](Database& db) { db.save("items", {{"id", id}, {"name", "a"}, {"amount", 1}, {"note", "n"}}); });
    queue.write([&](Database& db) { db.save("items", {{"id", id}, {"name", "b"}, {"amount", 2}, {"note", nullptr}}); });
    EXPECT_EQ(count("items"), 1);
    queue.write([&](Database& db) { db.update("items", {{"id", id}, {"name", "c"}, {"amount", 3}, {"note", "x"}}); });
    const Row row = *queue.read([&](Database& db) { return db.queryOne("SELECT * FROM items WHERE id = ?", {id}); });
    EXPECT_EQ(row.text("name"), QStringLiteral("c"));
    EXPECT_EQ(row.int64("amount"), 3);
    EXPECT_EQ(row.optionalText("note"), QStringLiteral("x"));
}

// Inserts reuse their statement text per table and column list: rows of
// another shape, order or table must not pick up a statement built before.
TEST_F(DatabaseTest, InsertsOfDifferentShapesEachWriteTheirOwnColumns) {
    createItems();
    queue.write([](Database& db) {
        db.create(TableDefinition("others").column("id", "INTEGER", ColumnConstraint::primaryKey).column("name", "TEXT"));
        // Row b omits amount and takes the default 0, row c lists its columns in another order,
        // and the insert into others between them must not change the statement used for row d.
        db.insert("items", {{"id", "a"}, {"name", "first"}, {"amount", 1}});
        db.insert("items", {{"id", "b"}, {"name", "second"}, {"note", "n"}});
        db.insert("items", {{"name", "third"}, {"id", "c"}, {"amount", 3}});
        db.insert("others", {{"id", 1}, {"name", "other"}});
        db.insert("items", {{"id", "d"}, {"name", "fourth"}, {"amount", 4}});
    });
    const auto rows = queue.read([](Database& db) { return db.query("SELECT * FROM items ORDER BY id"); });
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text("name"), QStringLiteral("first"));
    EXPECT_EQ(rows[1].int64("amount"), 0);
    EXPECT_EQ(rows[1].optionalText("note"), QStringLiteral("n"));
    EXPECT_EQ(rows[2].text("name"), QStringLiteral("third"));
    EXPECT_EQ(rows[2].int64("amount"), 3);
    EXPECT_EQ(rows[3].int64("amount"), 4);
    EXPECT_EQ(count("others"), 1);
}

TEST_F(DatabaseTest, FileIsPrivateInWalModeAndKeepsItsData) {
    createItems();
    queue.write([](Database& db) { db.insert("items", {{"id", 1}, {"name", "kept"}}); });
    // No group or other permission bits are set on the file.
    EXPECT_EQ(QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
    EXPECT_EQ(queue.read([](Database& db) { return db.queryOne("PRAGMA journal_mode")->text("journal_mode"); }),
              QStringLiteral("wal"));
    // A second queue on the same path sees the committed data.
    DatabaseQueue second(path);
    EXPECT_EQ(second.read([](Database& db) { return db.queryOne("SELECT name FROM items")->text("name"); }),
              QStringLiteral("kept"));
}

TEST(DatabaseOpen, FailsForAFileThatIsNotADatabaseOrCannotBeMade) {
    test::TemporaryDirectory dir;
    const QString junk = dir.filePath("junk.db");
    {
        QFile file(junk);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 4096 bytes of 'x' lack the SQLite header, so opening reports SQLITE_NOTADB.
        file.write(QByteArray(4096, 'x'));
    }
    try {
        // Opening happens in the constructor, which throws on failure.
        DatabaseQueue queue(junk);
        FAIL() << "opened a file that is not a database";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::sqlite);
        EXPECT_EQ(error.resultCode() & 0xff, SQLITE_NOTADB);
    }
    // A file inside folders that do not exist cannot be made, and opening throws too.
    EXPECT_THROW(DatabaseQueue(dir.filePath("missing/folder/x.db")), DatabaseError);
}
