/*
 * Implements the recording store. One mutex guards the write log and both event lists. Each
 * accessor copies its list under that lock, so it can be called from another thread while writes
 * run. A write is logged before failWrites is checked, so a failed attempt still shows in writes()
 * but not in savedEvents() or updatedEvents(). The two reminder-event writes are virtual, so a
 * subclass can wrap them; GatedStore waits before calling through. Every other protocol operation
 * is written inline, takes no lock, and either discards its input or returns an empty or default
 * value.
 */
#pragma once

#include "storage/StorageError.h"
#include "storage/StorageServiceProtocol.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <vector>

namespace alignetta::test {

// A store that answers nothing and writes down each reminder-event write
// ("save <id>", "update <id>"), with the events as given. Thread-safe. With
// `failWrites` set, the writes throw as a store without its database does.
// Other operations do nothing, so services built on the store can use it as
// an empty one.
class RecordingStore : public StorageServiceProtocol {
public:
    // Read on each reminder-event write; it takes effect from the next write after it is set.
    bool failWrites = false;

    // Returns a copy, so the caller's list does not change under later writes.
    QStringList writes() const {
        std::lock_guard lock(mutex_);
        return writes_;
    }
    std::vector<ReminderEvent> savedEvents() const {
        std::lock_guard lock(mutex_);
        return saved_;
    }
    std::vector<ReminderEvent> updatedEvents() const {
        std::lock_guard lock(mutex_);
        return updated_;
    }

    // lock_guard releases the mutex when the throw unwinds, so a failing write leaves the store
    // usable.
    void saveReminderEvent(const ReminderEvent& event) override {
        std::lock_guard lock(mutex_);
        // The id is written without braces, so an entry is "save " followed by the 36-character
        // UUID text.
        writes_.append(QStringLiteral("save ") + event.id.toString(QUuid::WithoutBraces));
        if (failWrites) throw StorageError::databaseUnavailable();
        saved_.push_back(event);
    }
    // Logged the same way as a save with the "update " prefix; the event is kept only when the
    // write succeeds.
    void updateReminderEvent(const ReminderEvent& event) override {
        std::lock_guard lock(mutex_);
        writes_.append(QStringLiteral("update ") + event.id.toString(QUuid::WithoutBraces));
        if (failWrites) throw StorageError::databaseUnavailable();
        updated_.push_back(event);
    }

    // From here on, reads return empty lists or nullopt, loadSettings returns default-constructed
    // UserSettings, and writes drop their arguments.
    void appendSample(const PostureSample&) override {}
    void flushSamples() override {}
    void insertSamples(const std::vector<PostureSample>&) override {}
    std::vector<PostureSample> todaySamples() override { return {}; }
    std::vector<HourlyAggregate> hourlyAggregates(const QDateTime&, const QDateTime&) override { return {}; }
    std::vector<HourlyAggregate> unsyncedHourlyAggregates(const QString&, const QString&, int) override { return {}; }
    std::vector<HourlyAggregateDeletionTombstone> unsyncedDeletionTombstones(const QString&, const QString&,
                                                                             int) override {
        return {};
    }
    int hourlyAggregateCount(const QString&) override { return 0; }
    void applyRemoteHourlyAggregates(const std::vector<HourlyAggregate>&) override {}
    void applyRemoteHistory(const std::vector<HourlyAggregate>&,
                            const std::vector<HourlyAggregateDeletionTombstone>&) override {}
    void markHourlyAggregatesSynced(const std::vector<QUuid>&, const QDateTime&) override {}
    void markDeletionTombstonesSynced(const std::vector<QUuid>&, const QDateTime&) override {}
    void adoptLocalHistory(const QString&, const QString&) override {}
    void compact(const QDateTime&) override {}
    void saveSession(const Session&) override {}
    void updateSession(const Session&) override {}
    std::vector<Session> sessions(const QDateTime&, const QDateTime&) override { return {}; }
    std::vector<ReminderEvent> reminderEvents(const QDateTime&, const QDateTime&) override { return {}; }
    void saveCalibrationBaseline(const CalibrationBaseline&) override {}
    void deactivateCalibrationBaselines() override {}
    std::optional<CalibrationBaseline> activeCalibrationBaseline() override { return std::nullopt; }
    void activateCalibrationBaseline(const QUuid&) override {}
    // A caller that loads settings gets the UserSettings defaults.
    UserSettings loadSettings() override { return {}; }
    void saveSettings(const UserSettings&) override {}
    std::optional<FeatureRequestCollectionCompletion> featureRequestCollectionCompletion(const QString&,
                                                                                         const QString&) override {
        return std::nullopt;
    }
    void saveFeatureRequestCollectionCompletion(const FeatureRequestCollectionCompletion&) override {}
    void deleteHistory() override {}
    void deleteAllData() override {}
    void saveCalibrationMetricProfile(const CalibrationMetricProfile&) override {}
    std::optional<CalibrationMetricProfile> calibrationMetricProfile(const QUuid&) override { return std::nullopt; }
    void deleteCalibrationMetricProfiles(const QUuid&) override {}

private:
    // Mutable so the const accessors can lock it.
    mutable std::mutex mutex_;
    QStringList writes_;
    std::vector<ReminderEvent> saved_;
    std::vector<ReminderEvent> updated_;
};

}  // namespace alignetta::test
