#pragma once

#include "platform/Scheduler.h"
#include "platform/StoredForms.h"
#include "storage/StorageServiceProtocol.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace alignetta::test {

// The three history reads over fixed rows, with the bounds of the real store
// (today's samples from the start of the clock's day, hours half-open,
// reminder events closed), a log of the reads and an injectable failure.
class FakeHistoryStore final : public StorageServiceProtocol {
public:
    struct Read {
        QString operation;
        QDateTime from;
        QDateTime to;
    };

    explicit FakeHistoryStore(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

    std::vector<PostureSample> samples;
    std::vector<HourlyAggregate> hours;
    std::vector<ReminderEvent> events;
    std::vector<Read> reads;
    // The read with this index (0 = first) fails, as a store without its
    // database does.
    std::optional<std::size_t> failingRead;

    std::vector<PostureSample> todaySamples() override {
        record({"todaySamples", {}, {}});
        const QDateTime todayStart = stored::startOfDay(clock_->now());
        std::vector<PostureSample> result;
        for (const PostureSample& sample : samples) {
            if (sample.timestamp >= todayStart) result.push_back(sample);
        }
        std::stable_sort(result.begin(), result.end(),
                         [](const PostureSample& a, const PostureSample& b) { return a.timestamp < b.timestamp; });
        return result;
    }

    std::vector<HourlyAggregate> hourlyAggregates(const QDateTime& from, const QDateTime& to) override {
        record({"hourlyAggregates", from, to});
        std::vector<HourlyAggregate> result;
        for (const HourlyAggregate& hour : hours) {
            if (from <= hour.hourBucket && hour.hourBucket < to) result.push_back(hour);
        }
        std::stable_sort(result.begin(), result.end(), [](const HourlyAggregate& a, const HourlyAggregate& b) {
            return a.hourBucket < b.hourBucket;
        });
        return result;
    }

    std::vector<ReminderEvent> reminderEvents(const QDateTime& from, const QDateTime& to) override {
        record({"reminderEvents", from, to});
        std::vector<ReminderEvent> result;
        for (const ReminderEvent& event : events) {
            if (from <= event.timestamp && event.timestamp <= to) result.push_back(event);
        }
        return result;
    }

    std::size_t readCount(const QString& operation) const {
        return static_cast<std::size_t>(
            std::count_if(reads.begin(), reads.end(), [&](const Read& read) { return read.operation == operation; }));
    }

private:
    void record(Read read) {
        const std::size_t index = reads.size();
        reads.push_back(std::move(read));
        if (failingRead && *failingRead == index) throw std::runtime_error("database unavailable");
    }

    std::shared_ptr<const Clock> clock_;
};

}  // namespace alignetta::test
