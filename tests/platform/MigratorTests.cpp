/*
 * Tests of Migrator on a SQLite file in a temporary directory, accessed through DatabaseQueue.
 * Migrations are registered under identifiers and run in registration order. Each one is recorded
 * in Migrator::tableName only after it succeeds. A failure rolls back that migration, stops the
 * run and throws a DatabaseError naming it, and the next run resumes at the first unrecorded
 * identifier. creating() builds a migration that logs its table name into `ran` and creates that
 * table.
 */
#include "platform/Migrator.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace alignetta;

namespace {

class MigratorTest : public ::testing::Test {
protected:
    test::TemporaryDirectory dir;
    // This relies on `dir` being declared above, since members are initialised in declaration
    // order.
    QString path = dir.filePath("migrations.db");
    QStringList ran;

    Migrator::Migration creating(const QString& table) {
        // The migration captures `this`, so it must not be run after the fixture is gone.
        return [this, table](Database& db) {
            ran.append(table);
            db.execute(QStringLiteral("CREATE TABLE %1 (id TEXT PRIMARY KEY)").arg(table));
        };
    }

    static bool exists(DatabaseQueue& queue, const QString& table) {
        return queue.read([&](Database& db) { return db.tableExists(table); });
    }
};

}  // namespace

TEST_F(MigratorTest, RunsInRegistrationOrderOnceAndRecordsEach) {
    Migrator migrator;
    // Registration order, not the order of the names.
    migrator.registerMigration("v1", creating("a"));
    migrator.registerMigration("v11_x", creating("b"));
    migrator.registerMigration("v9_y", creating("c"));
    {
        DatabaseQueue queue(path);
        EXPECT_TRUE(Migrator::appliedIdentifiers(queue).isEmpty());
        migrator.migrate(queue);
        EXPECT_EQ(ran, QStringList({"a", "b", "c"}));
        EXPECT_EQ(Migrator::appliedIdentifiers(queue), QStringList({"v1", "v11_x", "v9_y"}));

        // The bookkeeping table holds a single column, identifier TEXT NOT NULL, which is the
        // primary key.
        const auto columns = queue.read([](Database& db) { return db.columns(Migrator::tableName); });
        ASSERT_EQ(columns.size(), 1u);
        EXPECT_EQ(columns[0].name, QStringLiteral("identifier"));
        EXPECT_EQ(columns[0].declaredType, QStringLiteral("TEXT"));
        EXPECT_TRUE(columns[0].notNull);
        EXPECT_EQ(columns[0].primaryKeyPosition, 1);
    }
    // A reopened file runs nothing again; a newly registered one runs alone.
    ran.clear();
    migrator.registerMigration("v12_z", creating("d"));
    // A new queue opens the same file after the first one went out of scope, so the recorded
    // identifiers persist across the two queues.
    DatabaseQueue queue(path);
    migrator.migrate(queue);
    EXPECT_EQ(ran, QStringList({"d"}));
    EXPECT_EQ(Migrator::appliedIdentifiers(queue), QStringList({"v1", "v11_x", "v9_y", "v12_z"}));
}

TEST_F(MigratorTest, FailingMigrationStopsTheRunAndLeavesEarlierOnesRecorded) {
    DatabaseQueue queue(path);
    Migrator failing;
    failing.registerMigration("one", creating("a"));
    failing.registerMigration("two", [this](Database& db) {
        ran.append("two");
        db.execute("CREATE TABLE half (id TEXT)");           // undone with the migration
        // Table a was created by migration "one" and already has an id column.
        db.execute("ALTER TABLE a ADD COLUMN id TEXT");      // duplicate column name
    });
    failing.registerMigration("three", creating("c"));

    try {
        failing.migrate(queue);
        FAIL() << "the run did not fail";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.migrationIdentifier(), QStringLiteral("two"));
        EXPECT_EQ(error.kind(), DatabaseError::Kind::sqlite);
        EXPECT_TRUE(error.message().contains(QLatin1String("duplicate column name")));
    }
    EXPECT_EQ(ran, QStringList({"a", "two"}));
    // Only "one" is recorded, because "three" never ran after "two" failed.
    EXPECT_EQ(Migrator::appliedIdentifiers(queue), QStringList({"one"}));
    EXPECT_TRUE(exists(queue, "a"));
    EXPECT_FALSE(exists(queue, "half"));
    EXPECT_FALSE(exists(queue, "c"));

    // The next run starts again at the first unrecorded migration.
    ran.clear();
    Migrator fixed;
    fixed.registerMigration("one", creating("a"));
    // The fixed "two" creates table b, so it now succeeds and "three" follows.
    fixed.registerMigration("two", creating("b"));
    fixed.registerMigration("three", creating("c"));
    fixed.migrate(queue);
    EXPECT_EQ(ran, QStringList({"b", "c"}));
    EXPECT_EQ(Migrator::appliedIdentifiers(queue), QStringList({"one", "two", "three"}));
}

TEST_F(MigratorTest, OtherExceptionsAreReportedWithTheMigration) {
    DatabaseQueue queue(path);
    Migrator migrator;
    migrator.registerMigration("first", creating("a"));
    migrator.registerMigration("second", [](Database& db) {
        db.execute("CREATE TABLE b (id TEXT)");
        // A non-database exception is reported as kind migration, with the exception's text as the
        // message.
        throw std::runtime_error("cannot compute the default");
    });
    try {
        migrator.migrate(queue);
        FAIL() << "the run did not fail";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(error.kind(), DatabaseError::Kind::migration);
        EXPECT_EQ(error.migrationIdentifier(), QStringLiteral("second"));
        EXPECT_EQ(error.message(), QStringLiteral("cannot compute the default"));
    }
    EXPECT_EQ(Migrator::appliedIdentifiers(queue), QStringList({"first"}));
    EXPECT_FALSE(exists(queue, "b"));
}

TEST_F(MigratorTest, RegistrationAndCallingMistakesAreRefused) {
    Migrator migrator;
    migrator.registerMigration("v1", creating("a"));
    EXPECT_THROW(migrator.registerMigration("v1", creating("b")), DatabaseError);
    EXPECT_THROW(migrator.registerMigration("", creating("b")), DatabaseError);
    EXPECT_EQ(migrator.registeredIdentifiers(), QStringList({"v1"}));

    DatabaseQueue queue(path);
    // Inside a transaction each migration would lose its own all-or-nothing.
    EXPECT_THROW(queue.write([&](Database&) { migrator.migrate(queue); }), DatabaseError);
    // The refused call recorded nothing.
    EXPECT_TRUE(Migrator::appliedIdentifiers(queue).isEmpty());
}
