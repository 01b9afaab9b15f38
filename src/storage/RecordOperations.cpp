// Single-record writes and reads by key: sessions, reminder events,
// calibration baselines and metric profiles, the settings row and
// feature-request completions.
#include "model/RecordPersistence.h"
#include "storage/StorageService.h"

#include <map>

namespace alignetta {

// Each operation here first calls database(), which throws StorageError::databaseUnavailable()
// when no database is open, then runs its statements inside one read or write closure of the
// queue.
void StorageService::saveSession(const Session& session) {
    database().write([&](Database& db) { insertRecord(db, session); });
}

void StorageService::updateSession(const Session& session) {
    database().write([&](Database& db) { updateRecord(db, session); });
}

int StorageService::closeUnfinishedSessions() {
    // All sessions are closed inside one write closure, so the counts and the update of each
    // session go through the same queue call.
    return database().write([](Database& db) {
        const std::vector<Session> open =
            fetchRecords<Session>(db, QStringLiteral("SELECT * FROM sessions WHERE endedAt IS NULL"));
        // The session is taken by value because its fields are changed before updateRecord.
        for (Session session : open) {
            const Arguments id{DatabaseValue(session.id)};
            // An aggregate query without GROUP BY returns one row even when nothing matches, so
            // dereferencing is valid; COUNT is then 0 and SUM and MAX are NULL.
            const Row samples = *db.queryOne(QStringLiteral("SELECT COUNT(*) AS n, SUM(postureStrain) AS total, "
                                                            "MAX(timestamp) AS last FROM posture_samples "
                                                            "WHERE sessionId = ?"),
                                             id);
            const Row reminders = *db.queryOne(QStringLiteral("SELECT COUNT(*) AS n, MAX(timestamp) AS last, "
                                                              "MAX(dismissedAt) AS dismissed FROM reminder_events "
                                                              "WHERE sessionId = ?"),
                                               id);
            // The session ran at least until its last stored row.
            QDateTime endedAt = session.startedAt;
            // Example: a session started at 9:00 whose last sample is at 9:40, last reminder at
            // 9:35 and last dismissal at 9:50 gets endedAt 9:50; with no rows, all three are empty
            // and endedAt stays 9:00.
            for (const auto& last : {samples.optionalDate(QStringLiteral("last")),
                                     reminders.optionalDate(QStringLiteral("last")),
                                     reminders.optionalDate(QStringLiteral("dismissed"))})
                if (last && *last > endedAt) endedAt = *last;
            session.endedAt = endedAt;
            session.reminderCount = reminders.int64(QStringLiteral("n"));
            const qint64 count = samples.int64(QStringLiteral("n"));
            session.avgPostureStrain = std::nullopt;
            // The count guard keeps the NULL total of a session without samples from being read; 3
            // samples summing to 150 give 50.0.
            if (count > 0) session.avgPostureStrain = double(samples.int64(QStringLiteral("total"))) / double(count);
            updateRecord(db, session);
        }
        return int(open.size());
    });
}

void StorageService::saveReminderEvent(const ReminderEvent& event) {
    // Scope and device are read from the defaults before the write, and the copy is stamped with
    // the current scope.
    const QString scope = currentHistoryScopeID();
    const QString device = deviceID();
    const QDateTime hour = hourStart(event.timestamp);
    DatabaseQueue& queue = database();
    ReminderEvent scoped = event;
    scoped.accountScopeID = scope;
    queue.write([&](Database& db) {
        insertRecord(db, scoped);
        // The insert and the rebuild of the event's hour share one write, so the aggregates
        // include the new event.
        rebuildHourlyAggregates(db, scope, device, {hour});
    });
}

void StorageService::updateReminderEvent(const ReminderEvent& event) {
    DatabaseQueue& queue = database();
    queue.write([&](Database& db) {
        const std::optional<ReminderEvent> stored = fetchOneRecord<ReminderEvent>(
            db, QStringLiteral("SELECT * FROM reminder_events WHERE id = ?"), {DatabaseValue(event.id)});

        // Dismissals come back with the blank scope they were built with:
        // they keep the scope the save stamped.
        ReminderEvent updated = event;
        // A blank scope takes the stored one; when no row is stored, the blank scope is kept.
        if (stored && updated.accountScopeID.trimmed().isEmpty()) updated.accountScopeID = stored->accountScopeID;
        updateRecord(db, updated);

        const QString device = deviceID();
        // Hours are grouped by scope so that both the old hour under the old scope and the new
        // hour under the new one are rebuilt. For example, an event moved from 10:20 to 11:05 in
        // scope A rebuilds A at 10:00 and 11:00; the set collapses the pair to one hour when both
        // times fall in the same hour.
        std::map<QString, std::set<QDateTime>> hoursByScope;
        if (stored) hoursByScope[stored->accountScopeID].insert(hourStart(stored->timestamp));
        hoursByScope[updated.accountScopeID].insert(hourStart(updated.timestamp));
        for (const auto& [scope, hours] : hoursByScope) rebuildHourlyAggregates(db, scope, device, hours);
    });
}

void StorageService::saveCalibrationBaseline(const CalibrationBaseline& baseline) {
    database().write([&](Database& db) { insertRecord(db, baseline); });
}

void StorageService::deactivateCalibrationBaselines() {
    database().write([](Database& db) {
        // Every baseline is fetched and rewritten as inactive, one updateRecord per row.
        for (CalibrationBaseline baseline :
             fetchRecords<CalibrationBaseline>(db, QStringLiteral("SELECT * FROM calibration_baselines"))) {
            baseline.isActive = false;
            updateRecord(db, baseline);
        }
    });
}

std::optional<CalibrationBaseline> StorageService::activeCalibrationBaseline() {
    return database().read([](Database& db) {
        // If several rows are active, LIMIT 1 returns whichever one SQLite yields first.
        return fetchOneRecord<CalibrationBaseline>(
            db, QStringLiteral("SELECT * FROM calibration_baselines WHERE isActive = 1 LIMIT 1"));
    });
}

UserSettings StorageService::loadSettings() {
    DatabaseQueue& queue = database();
    std::optional<UserSettings> stored = queue.read([](Database& db) {
        return fetchOneRecord<UserSettings>(db, QStringLiteral("SELECT * FROM user_settings LIMIT 1"));
    });
    if (stored) {
        // A stored row always comes back with the best backend, whatever was saved.
        stored->detectionModelQuality = DetectionBackend::best;
        return *stored;
    }
    // With no stored row, the defaults are written under the fixed singleton id, so later loads
    // find them.
    const UserSettings defaults = UserSettings::makeDefault(UserSettings::singletonID());
    queue.write([&](Database& db) { insertRecord(db, defaults); });
    return defaults;
}

void StorageService::saveSettings(const UserSettings& settings) {
    UserSettings copy = settings;
    copy.detectionModelQuality = DetectionBackend::best;
    database().write([&](Database& db) {
        // Deleting before the insert in the same write keeps at most one settings row.
        db.execute(QStringLiteral("DELETE FROM user_settings"));
        insertRecord(db, copy);
    });
}

std::optional<FeatureRequestCollectionCompletion> StorageService::featureRequestCollectionCompletion(
    const QString& collectionKey, const QString& submitterKey) {
    return database().read([&](Database& db) {
        // Gives an empty optional when no completion matches both keys.
        return fetchOneRecord<FeatureRequestCollectionCompletion>(
            db,
            QStringLiteral("SELECT * FROM feature_request_collection_completions "
                           "WHERE collectionKey = ? AND submitterKey = ? LIMIT 1"),
            {collectionKey, submitterKey});
    });
}

void StorageService::saveFeatureRequestCollectionCompletion(const FeatureRequestCollectionCompletion& completion) {
    database().write([&](Database& db) { saveRecord(db, completion); });
}

void StorageService::saveCalibrationMetricProfile(const CalibrationMetricProfile& profile) {
    database().write([&](Database& db) { saveRecord(db, profile); });
}

std::optional<CalibrationMetricProfile> StorageService::calibrationMetricProfile(const QUuid& calibrationId) {
    return database().read([&](Database& db) {
        return fetchOneRecord<CalibrationMetricProfile>(
            db, QStringLiteral("SELECT * FROM calibration_metric_profiles WHERE calibrationId = ? LIMIT 1"),
            {DatabaseValue(calibrationId)});
    });
}

void StorageService::deleteCalibrationMetricProfiles(const QUuid& calibrationId) {
    database().write([&](Database& db) {
        // Removes every profile of the calibration; no match deletes nothing.
        db.execute(QStringLiteral("DELETE FROM calibration_metric_profiles WHERE calibrationId = ?"),
                   {DatabaseValue(calibrationId)});
    });
}

}  // namespace alignetta
