#pragma once

#include "model/HourlyAggregate.h"
#include "model/PostureSample.h"
#include "model/ReminderEvent.h"
#include "model/Session.h"
#include "platform/Database.h"

#include <QDateTime>
#include <QString>

#include <map>
#include <optional>
#include <vector>

// Reads of stored history over a span of time, each inside the caller's read
// access. Scoped reads take the history scope from the caller.
namespace alignetta::historyreads {

// Samples of the scope stamped at or after `startOfToday` (no upper bound),
// oldest first.
std::vector<PostureSample> todaySamples(Database& db, const QString& scope, const QDateTime& startOfToday);

// One row per hour with from <= hourBucket < to, hours ascending; the rows of
// several devices for one hour merged into one (mergeHourlyAggregates).
std::vector<HourlyAggregate> hourlyAggregates(Database& db, const QString& scope, const QDateTime& from,
                                              const QDateTime& to);

// The hour's single row: nothing without rows, the row itself when it is
// alone, else an unsaved row of device "merged" combining them.
std::optional<HourlyAggregate> mergeHourlyAggregates(const QDateTime& hour,
                                                     const std::map<QDateTime, std::vector<HourlyAggregate>>& groups,
                                                     const QString& scope);

// Events of the scope with from <= timestamp <= to, oldest first.
std::vector<ReminderEvent> reminderEvents(Database& db, const QString& scope, const QDateTime& from,
                                          const QDateTime& to);

// Sessions of every scope with from <= startedAt <= to, oldest first.
std::vector<Session> sessions(Database& db, const QDateTime& from, const QDateTime& to);

}  // namespace alignetta::historyreads
