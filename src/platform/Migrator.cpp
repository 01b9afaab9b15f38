/*
 * Keeps registered migrations in registration order and applies the unrecorded ones through a
 * DatabaseQueue. One write first admits the file, creates the record table and reads it. Then each
 * pending migration runs in its own write, together with the insert that records it.
 * appliedIdentifiers backs both admission and migrate.
 */
#include "platform/Migrator.h"

#include <QSet>

#include <exception>

namespace alignetta {

const QString Migrator::tableName = QStringLiteral("schema_migrations");

void Migrator::registerMigration(const QString& identifier, Migration migration) {
    if (identifier.isEmpty()) throw DatabaseError::misuse(QStringLiteral("a migration needs an identifier"));
    // A linear search over the list, which also fixes the order migrate runs migrations in.
    for (const auto& entry : migrations_) {
        if (entry.first == identifier)
            throw DatabaseError::misuse(QStringLiteral("migration registered twice: ") + identifier);
    }
    migrations_.emplace_back(identifier, std::move(migration));
}

QStringList Migrator::registeredIdentifiers() const {
    QStringList identifiers;
    for (const auto& entry : migrations_) identifiers.append(entry.first);
    return identifiers;
}

QStringList Migrator::appliedIdentifiers(Database& db) {
    QStringList identifiers;
    if (!db.tableExists(tableName)) return identifiers;
    // rowid follows insertion, so identifiers come back in the order they were applied.
    for (const Row& row : db.query(QStringLiteral("SELECT identifier FROM %1 ORDER BY rowid").arg(tableName)))
        identifiers.append(row.text(QStringLiteral("identifier")));
    return identifiers;
}

QStringList Migrator::appliedIdentifiers(DatabaseQueue& queue) {
    return queue.read([](Database& db) { return appliedIdentifiers(db); });
}

void Migrator::admit(Database& db) const {
    if (!db.tableExists(tableName)) {
        // Any object whose name does not start with sqlite_ (the engine's own tables) means
        // another program wrote the file; the backslash escapes the underscore, which LIKE would
        // otherwise take as a wildcard.
        const auto objects = db.query(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite\\_%' ESCAPE '\\' LIMIT 1"));
        if (!objects.empty())
            throw DatabaseError::migration(QStringLiteral("the file belongs to another program: it holds tables "
                                                          "but no record of migrations"));
        // An empty file is accepted; migrate then creates the record table in it.
        return;
    }
    const QStringList known = registeredIdentifiers();
    QStringList unknown;
    for (const QString& identifier : appliedIdentifiers(db)) {
        if (!known.contains(identifier)) unknown.append(identifier);
    }
    if (!unknown.isEmpty())
        throw DatabaseError::migration(QStringLiteral("the file was written by a newer version; unknown migrations: ") +
                                       unknown.join(QStringLiteral(", ")));
}

void Migrator::migrate(DatabaseQueue& queue) const {
    if (queue.isInTransactionOnThisThread())
        throw DatabaseError::misuse(QStringLiteral("migrations must run in transactions of their own"));

    const QStringList applied = queue.write([this](Database& db) {
        // Admission runs before the table is created, so a refused file gets no new table.
        admit(db);
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (identifier TEXT NOT NULL PRIMARY KEY)").arg(tableName));
        return appliedIdentifiers(db);
    });
    // The already applied identifiers, looked up once per registered migration.
    const QSet<QString> done(applied.begin(), applied.end());

    for (const auto& [identifier, migration] : migrations_) {
        if (done.contains(identifier)) continue;
        try {
            queue.write([&](Database& db) {
                // The record is inserted only after the migration returns, in the same write.
                migration(db);
                db.execute(QStringLiteral("INSERT INTO %1 (identifier) VALUES (?)").arg(tableName), {identifier});
            });
        } catch (DatabaseError& error) {
            error.setMigrationIdentifier(identifier);
            throw;
        } catch (const std::exception& error) {
            // Non-database exceptions become a migration error carrying their message, so callers
            // always see a DatabaseError naming the failed migration.
            DatabaseError wrapped = DatabaseError::migration(QString::fromUtf8(error.what()));
            wrapped.setMigrationIdentifier(identifier);
            throw wrapped;
        }
    }
}

}  // namespace alignetta
