#pragma once

#include "model/CalibrationBaseline.h"
#include "model/CalibrationMetricProfile.h"
#include "model/FeatureRequest.h"
#include "model/HourlyAggregate.h"
#include "model/PostureSample.h"
#include "model/ReminderEvent.h"
#include "model/Session.h"
#include "model/UserSettings.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace alignetta {

// Everything the rest of the application asks of the local store. All
// operations are synchronous and may be called from any thread. Every one
// except appendSample throws StorageError::databaseUnavailable() when the
// database could not be opened at launch, and passes the database toolkit's
// errors (DatabaseError) through unchanged.
class StorageServiceProtocol {
public:
    virtual ~StorageServiceProtocol() = default;

    // Buffers one sample for the next batch write; never throws.
    virtual void appendSample(const PostureSample& sample) = 0;
    // Writes the buffered samples now, on the caller's thread.
    virtual void flushSamples() = 0;
    virtual void insertSamples(const std::vector<PostureSample>& samples) = 0;
    virtual std::vector<PostureSample> todaySamples() = 0;
    virtual std::vector<HourlyAggregate> hourlyAggregates(const QDateTime& start, const QDateTime& end) = 0;
    virtual std::vector<HourlyAggregate> unsyncedHourlyAggregates(const QString& scopeID, const QString& deviceID,
                                                                  int limit) = 0;
    virtual std::vector<HourlyAggregateDeletionTombstone> unsyncedDeletionTombstones(const QString& scopeID,
                                                                                     const QString& deviceID,
                                                                                     int limit) = 0;
    virtual int hourlyAggregateCount(const QString& scopeID) = 0;
    virtual void applyRemoteHourlyAggregates(const std::vector<HourlyAggregate>& aggregates) = 0;
    virtual void applyRemoteHistory(const std::vector<HourlyAggregate>& aggregates,
                                    const std::vector<HourlyAggregateDeletionTombstone>& tombstones) = 0;
    virtual void markHourlyAggregatesSynced(const std::vector<QUuid>& ids, const QDateTime& syncedAt) = 0;
    virtual void markDeletionTombstonesSynced(const std::vector<QUuid>& ids, const QDateTime& syncedAt) = 0;
    virtual void adoptLocalHistory(const QString& scopeID, const QString& deviceID) = 0;
    virtual void compact(const QDateTime& cutoff) = 0;
    virtual void saveSession(const Session& session) = 0;
    virtual void updateSession(const Session& session) = 0;
    virtual std::vector<Session> sessions(const QDateTime& start, const QDateTime& end) = 0;
    virtual void saveReminderEvent(const ReminderEvent& event) = 0;
    virtual void updateReminderEvent(const ReminderEvent& event) = 0;
    virtual std::vector<ReminderEvent> reminderEvents(const QDateTime& start, const QDateTime& end) = 0;
    virtual void saveCalibrationBaseline(const CalibrationBaseline& baseline) = 0;
    virtual void deactivateCalibrationBaselines() = 0;
    virtual std::optional<CalibrationBaseline> activeCalibrationBaseline() = 0;
    // Makes the stored baseline with this id the only active one, in one
    // write; the calibration puts the earlier baseline back in force with it
    // when a new one cannot be stored. An unknown id changes nothing and
    // fails with the toolkit's record-not-found error.
    virtual void activateCalibrationBaseline(const QUuid& id) = 0;
    virtual UserSettings loadSettings() = 0;
    virtual void saveSettings(const UserSettings& settings) = 0;
    virtual std::optional<FeatureRequestCollectionCompletion> featureRequestCollectionCompletion(
        const QString& collectionKey, const QString& submitterKey) = 0;
    virtual void saveFeatureRequestCollectionCompletion(const FeatureRequestCollectionCompletion& completion) = 0;
    virtual void deleteHistory() = 0;
    virtual void deleteAllData() = 0;
    virtual void saveCalibrationMetricProfile(const CalibrationMetricProfile& profile) = 0;
    virtual std::optional<CalibrationMetricProfile> calibrationMetricProfile(const QUuid& calibrationId) = 0;
    virtual void deleteCalibrationMetricProfiles(const QUuid& calibrationId) = 0;
};

}  // namespace alignetta
