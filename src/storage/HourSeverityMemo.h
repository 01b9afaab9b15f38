#pragma once

#include "model/HourlyAggregate.h"

#include <QDateTime>
#include <QUuid>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace alignetta::hourly {

// Samples per severity (green, yellow, red).
using SeverityCounts = std::array<std::int64_t, 3>;

// The severity counts behind the hourly rows the last sample batches wrote.
// A row keeps only its dominant severity, so adding a batch to a growing
// hour would otherwise mean counting the whole hour's samples again.
// Entries are trusted only while nothing else has been written through the
// connection since the last batch (compaction, adoption or deletion may
// change an hour's samples under an unchanged row) and while the stored row
// is still the very row recorded: same id, sample count and update stamp.
class HourSeverityMemo {
public:
    // Before a batch: drops every entry when the connection's change count
    // moved since the last batch ended.
    void beginBatch(std::int64_t connectionChanges);
    // After a batch, inside its transaction.
    void endBatch(std::int64_t connectionChanges) { changesAfterLastBatch_ = connectionChanges; }

    std::optional<SeverityCounts> countsFor(const HourlyAggregate& stored) const;
    void remember(const HourlyAggregate& written, const SeverityCounts& counts);

private:
    struct Entry {
        QUuid rowID;
        std::int64_t sampleCount = 0;
        QDateTime sourceUpdatedAt;
        SeverityCounts counts{};
    };
    // Monitoring writes into one or two hours at a time.
    static constexpr std::size_t capacity = 16;
    std::vector<Entry> entries_;  // most recent last
    std::int64_t changesAfterLastBatch_ = -1;
};

}  // namespace alignetta::hourly
