#pragma once

#include "model/HourlyAggregate.h"
#include "platform/Database.h"

#include <vector>

namespace alignetta::hourly {

// The rows of a query over `hourly_aggregates` that selects every column,
// decoded as strictly as the record's codec but straight from the statement:
// the history pages read up to a year of hours at a time.
std::vector<HourlyAggregate> fetchHourlyAggregates(Database& db, const QString& sql, const Arguments& arguments);

}  // namespace alignetta::hourly
