#pragma once

#include "platform/Database.h"
#include "platform/Scheduler.h"
#include "storage/HistorySyncBookkeeping.h"
#include "storage/HourSeverityMemo.h"
#include "storage/HourTally.h"
#include "storage/SampleBuffer.h"
#include "storage/StorageError.h"
#include "storage/StorageServiceProtocol.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace alignetta {

class UserDefaults;

// The one owner of the local database, posture.db. Built once at launch and
// shared by every service. When the file cannot be opened or migrated the
// store keeps running without a database: every operation except
// appendSample then throws StorageError::databaseUnavailable(), and the
// store never retries.
class StorageService : public StorageServiceProtocol {
public:
    // Without a path: posture.db in $XDG_DATA_HOME/Alignetta (created when
    // missing), marked as excluded from backups. A given path is used as it
    // is. Never fails.
    explicit StorageService(std::optional<QString> databasePath = std::nullopt);
    // For tests: the user defaults to read the device, user and scope from.
    StorageService(std::optional<QString> databasePath, UserDefaults& defaults);
    ~StorageService() override;

    StorageService(const StorageService&) = delete;
    StorageService& operator=(const StorageService&) = delete;

    static QString defaultDatabasePath();

    // Closes every session row left open by a process that ended without
    // stopping its session (killed, power lost), as its stop would have:
    // endedAt at the session's last stored row (its start when it has
    // none), the average strain of its stored samples and the count of its
    // stored reminders; the paused time stays as stored. Call at launch,
    // before a session can start. Returns how many rows were closed.
    int closeUnfinishedSessions();

    const QString& dbPath() const { return dbPath_; }
    bool isDatabaseAvailable() const { return dbQueue_ != nullptr; }

    // ---- shared routines ----------------------------------------------
    // This installation's device identifier (read afresh on every call).
    QString deviceID() const;
    // The saved signed-in user, trimmed and lower-cased.
    std::optional<QString> signedInUserID() const;
    // The scope new rows are written under and reads are filtered by.
    QString currentHistoryScopeID() const;
    // Start of the local clock hour holding the date (current time zone).
    static QDateTime hourStart(const QDateTime& date);
    static std::set<QDateTime> affectedHourStarts(const std::vector<PostureSample>& samples);
    // The strain metric with the largest average (ties to forward head, then
    // body lean, shoulder rounding, neck angle) and the most frequent
    // severity (ties to the more severe level); shared with the summaries.
    static StrainMetricType dominantStrainMetric(double forwardHead, double bodyLean, double shoulderRounding,
                                                 double neckAngle);
    template <typename Map>
    static std::optional<SeverityLevel> mostFrequentSeverity(const Map& counts) {
        return hourly::mostFrequentSeverity(counts);
    }
    // Recomputes the aggregates of (scope, device, hour) for the given hours
    // inside the caller's write transaction.
    static void rebuildHourlyAggregates(Database& db, const QString& scopeID, const QString& deviceID,
                                        const std::set<QDateTime>& hourStarts);

    // ---- StorageServiceProtocol -----------------------------------------
    void appendSample(const PostureSample& sample) override;
    void flushSamples() override;
    void insertSamples(const std::vector<PostureSample>& samples) override;
    std::vector<PostureSample> todaySamples() override;
    std::vector<HourlyAggregate> hourlyAggregates(const QDateTime& start, const QDateTime& end) override;
    std::vector<HourlyAggregate> unsyncedHourlyAggregates(const QString& scopeID, const QString& deviceID,
                                                          int limit) override;
    std::vector<HourlyAggregateDeletionTombstone> unsyncedDeletionTombstones(const QString& scopeID,
                                                                             const QString& deviceID,
                                                                             int limit) override;
    int hourlyAggregateCount(const QString& scopeID) override;
    void applyRemoteHourlyAggregates(const std::vector<HourlyAggregate>& aggregates) override;
    void applyRemoteHistory(const std::vector<HourlyAggregate>& aggregates,
                            const std::vector<HourlyAggregateDeletionTombstone>& tombstones) override;
    void markHourlyAggregatesSynced(const std::vector<QUuid>& ids, const QDateTime& syncedAt) override;
    void markDeletionTombstonesSynced(const std::vector<QUuid>& ids, const QDateTime& syncedAt) override;
    void adoptLocalHistory(const QString& scopeID, const QString& deviceID) override;
    void compact(const QDateTime& cutoff) override;
    void saveSession(const Session& session) override;
    void updateSession(const Session& session) override;
    std::vector<Session> sessions(const QDateTime& start, const QDateTime& end) override;
    void saveReminderEvent(const ReminderEvent& event) override;
    void updateReminderEvent(const ReminderEvent& event) override;
    std::vector<ReminderEvent> reminderEvents(const QDateTime& start, const QDateTime& end) override;
    void saveCalibrationBaseline(const CalibrationBaseline& baseline) override;
    void deactivateCalibrationBaselines() override;
    std::optional<CalibrationBaseline> activeCalibrationBaseline() override;
    void activateCalibrationBaseline(const QUuid& id) override;
    UserSettings loadSettings() override;
    void saveSettings(const UserSettings& settings) override;
    std::optional<FeatureRequestCollectionCompletion> featureRequestCollectionCompletion(
        const QString& collectionKey, const QString& submitterKey) override;
    void saveFeatureRequestCollectionCompletion(const FeatureRequestCollectionCompletion& completion) override;
    void deleteHistory() override;
    void deleteAllData() override;
    void saveCalibrationMetricProfile(const CalibrationMetricProfile& profile) override;
    std::optional<CalibrationMetricProfile> calibrationMetricProfile(const QUuid& calibrationId) override;
    void deleteCalibrationMetricProfiles(const QUuid& calibrationId) override;

protected:
    // The open database; throws StorageError::databaseUnavailable() when
    // there is none. Every operation starts here.
    DatabaseQueue& database() const;
    UserDefaults& defaults() const { return *defaults_; }

private:
    void open(bool defaultLocation);
    // History tables: indexes and cache of the connection (after migrating).
    static void prepareHistoryTables(DatabaseQueue& queue);
    // Arms the timed flush; batches go through writeSampleBatch.
    void startSampleBuffer();
    void writeSampleBatch(const std::vector<PostureSample>& samples);

    UserDefaults* defaults_;
    QString dbPath_;
    // Set once by the constructor, never changed afterwards.
    std::unique_ptr<DatabaseQueue> dbQueue_;
    std::shared_ptr<Clock> clock_ = SystemClock::shared();
    HistorySyncBookkeeping syncBookkeeping_;
    // Used only inside write transactions.
    hourly::HourSeverityMemo severityMemo_;
    // The timed flush runs here, apart from the buffer's own queue.
    std::shared_ptr<Scheduler> flushTimerQueue_;
    // Released first: writes still on their way need the database.
    std::unique_ptr<SampleBuffer> sampleBuffer_;
};

}  // namespace alignetta
