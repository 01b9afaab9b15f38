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

    // Reads, and writes nothing: throws DatabaseError (migration) when the
    // file is not one this migrator may change, either because it holds
    // tables but no identifier table (another program's file) or because it
    // records identifiers that are not registered (written by a newer
    // version). The message names the unknown identifiers. Meant as the
    // admission of a DatabaseQueue, so that a refused file keeps its bytes.
    void admit(Database& db) const;

    // Admits the file (see admit), creates the identifier table when missing, then runs every registered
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
