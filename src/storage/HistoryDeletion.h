#pragma once

#include "platform/Database.h"

#include <QDateTime>
#include <QString>

namespace alignetta::history {

// Writes a pending deletion tombstone, stamped `now`, for every aggregate of
// (scope, device), so that the next sync removes those hours from the
// account too; nothing for a signed-out ("local:") scope. A tombstone of the
// same key is overwritten under its id. Inside the caller's transaction.
void writeDeletionTombstones(Database& db, const QString& scope, const QString& device, const QDateTime& now);

// The tombstones, then every row of the history tables, of every scope.
void deleteHistory(Database& db, const QString& scope, const QString& device, const QDateTime& now);

// deleteHistory, plus calibration baselines, the settings row and
// feature-request completions. Tombstones and metric profiles stay.
void deleteAllData(Database& db, const QString& scope, const QString& device, const QDateTime& now);

}  // namespace alignetta::history
