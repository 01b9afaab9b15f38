#pragma once

#include "platform/Database.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace alignetta {

// Ordered schema migrations. Each applied migration's identifier is recorded
// in the table `schema_migrations` (one column, `identifier`, TEXT NOT NULL
// PRIMARY KEY) of the same file, and a recorded migration never runs again.
//
//   Migrator migrator;
//   migrator.registerMigration("v1", [](Database& db) { db.create(...); });
//   migrator.migrate(queue);  // throws DatabaseError naming the failed migration
class Migrator {
public:
    using Migration = std::function<void(Database&)>;

    static const QString tableName;

    // Throws DatabaseError (misuse) for an empty or already registered identifier.
    void registerMigration(const QString& identifier, Migration migration);
    QStringList registeredIdentifiers() const;

    // Creates the identifier table when missing, then runs every registered
    // migration that is not recorded, in registration order, each in a write
    // transaction of its own together with its record. Stops at the first
    // failure: that migration leaves no trace, the ones before it stay
    // applied, and the DatabaseError thrown carries migrationIdentifier().
    // A migration that throws anything else is reported as a migration error
    // with its message. Must not be called inside a transaction of the queue.
    void migrate(DatabaseQueue& queue) const;

    // The recorded identifiers, in the order they were applied; empty when
    // the database has never been migrated.
    static QStringList appliedIdentifiers(DatabaseQueue& queue);
    static QStringList appliedIdentifiers(Database& db);

private:
    std::vector<std::pair<QString, Migration>> migrations_;
};

}  // namespace alignetta
