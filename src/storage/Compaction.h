#pragma once

#include "platform/Database.h"
#include "platform/Scheduler.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>

namespace alignetta::hourly {

// Folds every sample stamped before `before` into the hourly aggregate of its
// scope and hour under `device`, then deletes those samples and every
// reminder event before `before`; all inside the caller's write transaction.
// An hour's row always describes the whole hour: samples of an hour that
// holds the cut-off, stamped at or after it, stay stored and are counted
// too, and a row that already stands for samples compacted earlier takes
// the new ones in instead of being replaced by them.
void compactSamples(Database& db, const QDateTime& before, const QString& device, const QTimeZone& zone,
                    const Clock& clock);

}  // namespace alignetta::hourly
