#include "platform/Migrator.h"

#include <QSet>

#include <exception>

namespace alignetta {

const QString Migrator::tableName = QStringLiteral("schema_migrations");

void Migrator::registerMigration(const QString& identifier, Migration migration) {
    if (identifier.isEmpty()) throw DatabaseError::misuse(QStringLiteral("a migration needs an identifier"));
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
    for (const Row& row : db.query(QStringLiteral("SELECT identifier FROM %1 ORDER BY rowid").arg(tableName)))
        identifiers.append(row.text(QStringLiteral("identifier")));
    return identifiers;
}

QStringList Migrator::appliedIdentifiers(DatabaseQueue& queue) {
    return queue.read([](Database& db) { return appliedIdentifiers(db); });
}

void Migrator::migrate(DatabaseQueue& queue) const {
    if (queue.isInTransactionOnThisThread())
        throw DatabaseError::misuse(QStringLiteral("migrations must run in transactions of their own"));

    const QStringList applied = queue.write([](Database& db) {
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (identifier TEXT NOT NULL PRIMARY KEY)").arg(tableName));
        return appliedIdentifiers(db);
    });
    const QSet<QString> done(applied.begin(), applied.end());

    for (const auto& [identifier, migration] : migrations_) {
        if (done.contains(identifier)) continue;
        try {
            queue.write([&](Database& db) {
                migration(db);
                db.execute(QStringLiteral("INSERT INTO %1 (identifier) VALUES (?)").arg(tableName), {identifier});
            });
        } catch (DatabaseError& error) {
            error.setMigrationIdentifier(identifier);
            throw;
        } catch (const std::exception& error) {
            DatabaseError wrapped = DatabaseError::migration(QString::fromUtf8(error.what()));
            wrapped.setMigrationIdentifier(identifier);
            throw wrapped;
        }
    }
}

}  // namespace alignetta
