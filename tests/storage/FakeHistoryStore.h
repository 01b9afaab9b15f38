/*
 * A test double for StorageServiceProtocol that answers the three history reads from public
 * vectors the test fills directly. Each read first appends an entry to reads, then either throws
 * for the chosen index or filters and returns copies of the matching rows. A test sets samples,
 * hours, events and optionally failingRead, runs the code under test, and then checks reads or
 * readCount. The clock is used only to find the start of today for todaySamples.
 */
#pragma once

#include "platform/Scheduler.h"
#include "platform/StoredForms.h"
#include "storage/StorageError.h"
#include "storage/StorageServiceProtocol.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace alignetta::test {

// The three history reads over fixed rows, with the bounds of the real store
// (today's samples from the start of the clock's day, hours half-open,
// reminder events closed), a log of the reads and an injectable failure.
// Every other operation is a fault of the caller.
class FakeHistoryStore final : public StorageServiceProtocol {
public:
    // One entry per history call; todaySamples takes no range, so its from and to stay
    // default-constructed QDateTime values.
    struct Read {
        QString operation;
        QDateTime from;
        QDateTime to;
    };

    // The clock is shared with the code under test, so both agree on which day is today.
    explicit FakeHistoryStore(std::shared_ptr<const Clock> clock) : clock_(std::move(clock)) {}

    // The rows being served; samples and hours are sorted on the way out, so a test may fill them
    // in any order.
    std::vector<PostureSample> samples;
    std::vector<HourlyAggregate> hours;
    std::vector<ReminderEvent> events;
    // Kept in call order; an entry's position is the index that failingRead is compared with.
    std::vector<Read> reads;
    // The read with this index (0 = first) fails, as a store without its
    // database does.
    std::optional<std::size_t> failingRead;

    // The read is recorded before filtering, so a failing read still appears in the log. With the
    // clock at 10:00 on some day, a sample at 00:00 that day is returned and one at 23:59 the day
    // before is not.
    std::vector<PostureSample> todaySamples() override {
        record({"todaySamples", {}, {}});
        const QDateTime todayStart = stored::startOfDay(clock_->now());
        std::vector<PostureSample> result;
        for (const PostureSample& sample : samples) {
            if (sample.timestamp >= todayStart) result.push_back(sample);
        }
        // A stable sort keeps samples with equal timestamps in the order the test added them.
        std::stable_sort(result.begin(), result.end(),
                         [](const PostureSample& a, const PostureSample& b) { return a.timestamp < b.timestamp; });
        return result;
    }

    std::vector<HourlyAggregate> hourlyAggregates(const QDateTime& from, const QDateTime& to) override {
        record({"hourlyAggregates", from, to});
        std::vector<HourlyAggregate> result;
        for (const HourlyAggregate& hour : hours) {
            // For example, from 10:00 and to 12:00 return the 10:00 and 11:00 buckets but not
            // 12:00.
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
            // Unlike the other two reads, events are returned in vector order and not sorted.
            if (from <= event.timestamp && event.timestamp <= to) result.push_back(event);
        }
        return result;
    }

    // Every operation other than the three reads throws std::logic_error, so a stray call fails
    // the test instead of passing quietly.
    void appendSample(const PostureSample&) override { unexpected("appendSample"); }
    void flushSamples() override { unexpected("flushSamples"); }
    void insertSamples(const std::vector<PostureSample>&) override { unexpected("insertSamples"); }
    // No return statement is needed, because unexpected is declared [[noreturn]].
    std::vector<HourlyAggregate> unsyncedHourlyAggregates(const QString&, const QString&, int) override {
        unexpected("unsyncedHourlyAggregates");
    }
    std::vector<HourlyAggregateDeletionTombstone> unsyncedDeletionTombstones(const QString&, const QString&,
                                                                             int) override {
        unexpected("unsyncedDeletionTombstones");
    }
    int hourlyAggregateCount(const QString&) override { unexpected("hourlyAggregateCount"); }
    void applyRemoteHourlyAggregates(const std::vector<HourlyAggregate>&) override {
        unexpected("applyRemoteHourlyAggregates");
    }
    void applyRemoteHistory(const std::vector<HourlyAggregate>&,
                            const std::vector<HourlyAggregateDeletionTombstone>&) override {
        unexpected("applyRemoteHistory");
    }
    void markHourlyAggregatesSynced(const std::vector<QUuid>&, const QDateTime&) override {
        unexpected("markHourlyAggregatesSynced");
    }
    void markDeletionTombstonesSynced(const std::vector<QUuid>&, const QDateTime&) override {
        unexpected("markDeletionTombstonesSynced");
    }
    void adoptLocalHistory(const QString&, const QString&) override { unexpected("adoptLocalHistory"); }
    void compact(const QDateTime&) override { unexpected("compact"); }
    void saveSession(const Session&) override { unexpected("saveSession"); }
    void updateSession(const Session&) override { unexpected("updateSession"); }
    std::vector<Session> sessions(const QDateTime&, const QDateTime&) override { unexpected("sessions"); }
    void saveReminderEvent(const ReminderEvent&) override { unexpected("saveReminderEvent"); }
    void updateReminderEvent(const ReminderEvent&) override { unexpected("updateReminderEvent"); }
    void saveCalibrationBaseline(const CalibrationBaseline&) override { unexpected("saveCalibrationBaseline"); }
    void deactivateCalibrationBaselines() override { unexpected("deactivateCalibrationBaselines"); }
    std::optional<CalibrationBaseline> activeCalibrationBaseline() override {
        unexpected("activeCalibrationBaseline");
    }
    void activateCalibrationBaseline(const QUuid&) override { unexpected("activateCalibrationBaseline"); }
    UserSettings loadSettings() override { unexpected("loadSettings"); }
    void saveSettings(const UserSettings&) override { unexpected("saveSettings"); }
    std::optional<FeatureRequestCollectionCompletion> featureRequestCollectionCompletion(const QString&,
                                                                                         const QString&) override {
        unexpected("featureRequestCollectionCompletion");
    }
    void saveFeatureRequestCollectionCompletion(const FeatureRequestCollectionCompletion&) override {
        unexpected("saveFeatureRequestCollectionCompletion");
    }
    void deleteHistory() override { unexpected("deleteHistory"); }
    void deleteAllData() override { unexpected("deleteAllData"); }
    void saveCalibrationMetricProfile(const CalibrationMetricProfile&) override {
        unexpected("saveCalibrationMetricProfile");
    }
    std::optional<CalibrationMetricProfile> calibrationMetricProfile(const QUuid&) override {
        unexpected("calibrationMetricProfile");
    }
    void deleteCalibrationMetricProfiles(const QUuid&) override { unexpected("deleteCalibrationMetricProfiles"); }

    // Counts log entries with this operation name, including a read that threw.
    std::size_t readCount(const QString& operation) const {
        return static_cast<std::size_t>(
            std::count_if(reads.begin(), reads.end(), [&](const Read& read) { return read.operation == operation; }));
    }

private:
    // The index is taken before the push, so failingRead 0 fails the first read and failingRead 2
    // the third. The entry stays in the log even when it throws.
    void record(Read read) {
        const std::size_t index = reads.size();
        reads.push_back(std::move(read));
        if (failingRead && *failingRead == index) throw StorageError::databaseUnavailable();
    }

    // The message names the operation, so a failing test shows which call was not expected.
    [[noreturn]] static void unexpected(const char* operation) {
        throw std::logic_error(std::string("the history service never calls ") + operation);
    }

    std::shared_ptr<const Clock> clock_;
};

}  // namespace alignetta::test
