/*
 * Remembers, for the most recently written hourly rows, their per-severity sample counts. An entry
 * is used only while the row's id, sample count and update stamp still match and the connection
 * has seen no other writes between batches.
 */
#include "storage/HourSeverityMemo.h"

#include <algorithm>

namespace alignetta::hourly {

void HourSeverityMemo::beginBatch(std::int64_t connectionChanges) {
    if (connectionChanges != changesAfterLastBatch_) entries_.clear();
}

std::optional<SeverityCounts> HourSeverityMemo::countsFor(const HourlyAggregate& stored) const {
    for (const Entry& entry : entries_) {
        if (entry.rowID == stored.id && entry.sampleCount == stored.sampleCount &&
            entry.sourceUpdatedAt == stored.sourceUpdatedAt)
            return entry.counts;
    }
    return std::nullopt;
}

void HourSeverityMemo::remember(const HourlyAggregate& written, const SeverityCounts& counts) {
    // Dropping any older entry first keeps one entry per row. When the list is full, the front
    // entry, which is the oldest, gives way.
    std::erase_if(entries_, [&](const Entry& entry) { return entry.rowID == written.id; });
    if (entries_.size() >= capacity) entries_.erase(entries_.begin());
    entries_.push_back({written.id, written.sampleCount, written.sourceUpdatedAt, counts});
}

}  // namespace alignetta::hourly
