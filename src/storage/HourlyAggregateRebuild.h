#pragma once

#include "model/HourlyAggregate.h"
#include "model/PostureSample.h"
#include "platform/Database.h"
#include "platform/Scheduler.h"
#include "storage/HourSeverityMemo.h"

#include <QDateTime>
#include <QString>

#include <set>
#include <vector>

namespace alignetta::hourly {

// Recomputes, inside the caller's write transaction, the stored aggregate of
// each given hour of (scope, device) from the samples and reminder events of
// the scope in that hour. An hour without samples keeps its row. `inserted`
// are the samples this transaction has just written: when part of an hour's
// row stands for samples that compaction has already deleted, the row is
// not recomputed from what is left (that would lose the deleted samples)
// but the inserted samples are folded into it. With a memo, an hour whose
// row it knows gets the inserted samples added without a recount.
void rebuildHourlyAggregates(Database& db, const QString& scope, const QString& device,
                             const std::set<QDateTime>& hourStarts, const Clock& clock,
                             const std::vector<PostureSample>& inserted = {}, HourSeverityMemo* memo = nullptr);

// The distinct hour starts of the samples' timestamps, in the current zone.
std::set<QDateTime> affectedHourStarts(const std::vector<PostureSample>& samples);

// Inserts the samples under `scope` (whatever scope they carry) and rebuilds
// the given hours, all inside the caller's write transaction. A sample whose
// id is already stored fails the statement and with it the transaction.
// A memo kept from batch to batch spares recounting a growing hour.
void writeSamples(Database& db, const std::vector<PostureSample>& samples, const QString& scope,
                  const QString& device, const std::set<QDateTime>& hourStarts, const Clock& clock,
                  HourSeverityMemo* memo = nullptr);

// Indexes the history reads and rebuilds rely on, beyond the schema's own.
// Created when missing; they change no stored value.
void ensureHistoryIndexes(Database& db);

}  // namespace alignetta::hourly
