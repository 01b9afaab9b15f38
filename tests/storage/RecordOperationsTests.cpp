/*
 * Exercises the storage service's record operations on a real database file from StoreFileFixture:
 * first that every operation fails with one error when no database can be opened, then the insert,
 * update, upsert, lookup and delete rules of each record type. Each TEST_F gets a fresh fixture
 * and an opened store. Results are read back through a separate inspecting connection (allRows,
 * fixture.inspect), so what is checked is what reached the file. Failures are told apart by
 * DatabaseError kind through errorKind: sqlite for constraint violations, recordNotFound for
 * absent rows, decoding for unreadable stored values.
 */
#include "StoreFileFixture.h"
#include "StoreTestSupport.h"

#include "model/RecordPersistence.h"
#include "platform/DatabaseError.h"

#include <gtest/gtest.h>

#include <functional>

using namespace alignetta;
using namespace alignetta::test;

namespace {

// UTC timestamps from epoch milliseconds keep the fixed values below independent of the machine's
// time zone.
QDateTime at(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

Session makeSession() {
    // Both ids are random on every call, so two sessions built here never share a key.
    return {QUuid::createUuid(), at(1'700'000'000'000), std::nullopt, 0, 0, std::nullopt, QUuid::createUuid()};
}

// Fresh id on every call; only the fields set here are chosen, and every other field keeps its
// default.
CalibrationBaseline makeBaseline(bool active) {
    CalibrationBaseline baseline;
    baseline.id = QUuid::createUuid();
    baseline.createdAt = at(1'700'000'000'999);
    baseline.setupName = "Desk";
    baseline.isActive = active;
    baseline.noseYNormalized = 0.71;
    baseline.earSeparationNormalized = 0.2;
    baseline.temporalNeutralFeatureJSON = "[0.5]";
    return baseline;
}

// Two identical frames make the profile depend only on the slope given; the profile id is fresh
// but the calibration id is the caller's, which is the key lookups and deletes use.
CalibrationMetricProfile makeProfile(const QUuid& calibrationId, double slope) {
    CalibrationFrameMetrics frame;
    frame.shoulderSlope = slope;
    return CalibrationMetricProfile::fromFrames(QUuid::createUuid(), calibrationId, at(1'700'000'000'500), 10, 1,
                                                {frame, frame});
}

// The id is fresh while collection and submitter come from the caller, so two completions can
// share the pair that the uniqueness test targets.
FeatureRequestCollectionCompletion makeCompletion(const QString& collection, const QString& submitter) {
    return {QUuid::createUuid(), collection, submitter, std::nullopt, "device-1", "Linux", at(1'700'000'000'001)};
}

// Decodes every row of the record's own table through the inspecting connection, so tests see the
// file's contents rather than what the store returns.
template <typename Record>
std::vector<Record> allRows(StoreFileFixture& fixture) {
    return fixture.inspect()->read([](Database& db) {
        return fetchRecords<Record>(db, QStringLiteral("SELECT * FROM ") + QLatin1String(Record::databaseTableName));
    });
}

// Returns the kind of the DatabaseError the body throws; if nothing is thrown it records a failure
// and returns misuse, so the caller's comparison fails as well. Other exception types are not
// caught here and fail the test.
DatabaseError::Kind errorKind(const std::function<void()>& body) {
    try {
        body();
    } catch (const DatabaseError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no DatabaseError";
    return DatabaseError::Kind::misuse;
}

// Members are built in order and destroyed in reverse, so the store is opened after the fixture
// exists and is destroyed before it.
struct RecordOperationsTest : ::testing::Test {
    StoreFileFixture fixture;
    std::unique_ptr<StorageService> store = fixture.open();
};

}  // namespace

TEST(RecordOperations, EveryOperationThrowsDatabaseUnavailableWithoutDatabase) {
    StoreFileFixture fixture;
    // The store is built on a path under a subdirectory the fixture never creates; the assertion
    // confirms no database could be opened.
    StorageService store(fixture.directory.filePath("missing/posture.db"), fixture.defaults);
    ASSERT_FALSE(store.isDatabaseAvailable());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::vector<QUuid> ids = {QUuid::createUuid()};
    // Each entry pairs a name for the failure message with a call; arguments are minimal or
    // default records, because the expected error is unavailability whatever the input.
    const std::vector<std::pair<const char*, std::function<void()>>> operations = {
        {"insertSamples", [&] { store.insertSamples({PostureSample{}}); }},
        {"todaySamples", [&] { store.todaySamples(); }},
        {"hourlyAggregates", [&] { store.hourlyAggregates(now, now); }},
        {"unsyncedHourlyAggregates", [&] { store.unsyncedHourlyAggregates("u", "d", 10); }},
        {"unsyncedDeletionTombstones", [&] { store.unsyncedDeletionTombstones("u", "d", 10); }},
        {"hourlyAggregateCount", [&] { store.hourlyAggregateCount("u"); }},
        {"applyRemoteHourlyAggregates", [&] { store.applyRemoteHourlyAggregates({HourlyAggregate{}}); }},
        {"applyRemoteHistory", [&] { store.applyRemoteHistory({}, {}); }},
        {"markHourlyAggregatesSynced", [&] { store.markHourlyAggregatesSynced(ids, now); }},
        {"markDeletionTombstonesSynced", [&] { store.markDeletionTombstonesSynced(ids, now); }},
        {"adoptLocalHistory", [&] { store.adoptLocalHistory("user-1", "device-1"); }},
        {"compact", [&] { store.compact(now); }},
        {"saveSession", [&] { store.saveSession(makeSession()); }},
        {"updateSession", [&] { store.updateSession(makeSession()); }},
        {"sessions", [&] { store.sessions(now, now); }},
        {"saveReminderEvent", [&] { store.saveReminderEvent(ReminderEvent{}); }},
        {"updateReminderEvent", [&] { store.updateReminderEvent(ReminderEvent{}); }},
        {"reminderEvents", [&] { store.reminderEvents(now, now); }},
        {"saveCalibrationBaseline", [&] { store.saveCalibrationBaseline(makeBaseline(true)); }},
        {"deactivateCalibrationBaselines", [&] { store.deactivateCalibrationBaselines(); }},
        {"activeCalibrationBaseline", [&] { store.activeCalibrationBaseline(); }},
        {"loadSettings", [&] { store.loadSettings(); }},
        {"saveSettings", [&] { store.saveSettings(UserSettings::makeDefault(UserSettings::singletonID())); }},
        {"featureRequestCollectionCompletion", [&] { store.featureRequestCollectionCompletion("c", "s"); }},
        {"saveFeatureRequestCollectionCompletion",
         [&] { store.saveFeatureRequestCollectionCompletion(makeCompletion("c", "s")); }},
        {"deleteHistory", [&] { store.deleteHistory(); }},
        {"deleteAllData", [&] { store.deleteAllData(); }},
        {"saveCalibrationMetricProfile",
         [&] { store.saveCalibrationMetricProfile(makeProfile(QUuid::createUuid(), 1)); }},
        {"calibrationMetricProfile", [&] { store.calibrationMetricProfile(QUuid::createUuid()); }},
        {"deleteCalibrationMetricProfiles", [&] { store.deleteCalibrationMetricProfiles(QUuid::createUuid()); }},
    };
    // Three outcomes per call: no throw is a failure, a StorageError must equal
    // databaseUnavailable, and any other std::exception fails with its message.
    for (const auto& [name, operation] : operations) {
        try {
            operation();
            ADD_FAILURE() << name << " did not throw";
        } catch (const StorageError& error) {
            EXPECT_EQ(error, StorageError::databaseUnavailable()) << name;
        } catch (const std::exception& error) {
            ADD_FAILURE() << name << " threw " << error.what();
        }
    }
    // appendSample is the one call that must not throw without a database.
    EXPECT_NO_THROW(store.appendSample(PostureSample{}));
}

TEST_F(RecordOperationsTest, SessionsAreInsertedAndRewrittenButNeverOverwrittenOrCreatedByUpdate) {
    Session session = makeSession();
    store->saveSession(session);
    // saveSession only inserts: a second save of the same id is rejected by the database.
    EXPECT_EQ(errorKind([&] { store->saveSession(session); }), DatabaseError::Kind::sqlite);

    session.endedAt = at(1'700'000'600'000);
    session.reminderCount = 2;
    session.avgPostureStrain = 31.5;
    store->updateSession(session);
    auto rows = allRows<Session>(fixture);
    ASSERT_EQ(rows.size(), 1u);
    // Comparing all row values checks that the update rewrote the end, count and strain together.
    EXPECT_EQ(rows[0].rowValues(), session.rowValues());

    Session changedCopy = session;
    changedCopy.reminderCount = 9;
    // Even a changed copy cannot be saved over the stored row, and updating a session that was
    // never saved is recordNotFound rather than an insert.
    EXPECT_EQ(errorKind([&] { store->saveSession(changedCopy); }), DatabaseError::Kind::sqlite);
    EXPECT_EQ(errorKind([&] { store->updateSession(makeSession()); }), DatabaseError::Kind::recordNotFound);
    rows = allRows<Session>(fixture);
    ASSERT_EQ(rows.size(), 1u);
    // The count still being 2 shows neither failed call touched the stored row.
    EXPECT_EQ(rows[0].reminderCount, 2);
}

TEST_F(RecordOperationsTest, BaselinesAreDeactivatedTogetherAndLeaveTheirQualityColumnsAtDefaults) {
    // Deactivating with no baselines stored is not an error.
    EXPECT_NO_THROW(store->deactivateCalibrationBaselines());
    EXPECT_FALSE(store->activeCalibrationBaseline().has_value());

    const CalibrationBaseline old = makeBaseline(false);
    const CalibrationBaseline active = makeBaseline(true);
    store->saveCalibrationBaseline(old);
    store->saveCalibrationBaseline(active);
    EXPECT_EQ(errorKind([&] { store->saveCalibrationBaseline(active); }), DatabaseError::Kind::sqlite);

    // With one inactive and one active row, the lookup returns the active one whole.
    const auto found = store->activeCalibrationBaseline();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->rowValues(), active.rowValues());

    fixture.inspect()->read([](Database& db) {
        // Both saved rows hold 0, 0.0 and 'inferred' in these columns.
        for (const Row& row : db.query("SELECT * FROM calibration_baselines")) {
            EXPECT_EQ(row.int64("directShoulderFrameCount"), 0);
            EXPECT_EQ(row.real("landmarkCoverageScore"), 0.0);
            EXPECT_EQ(row.real("stabilityScore"), 0.0);
            EXPECT_EQ(row.text("shoulderCoverage"), "inferred");
        }
    });

    // One call clears isActive on every row, so no active baseline remains.
    store->deactivateCalibrationBaselines();
    EXPECT_FALSE(store->activeCalibrationBaseline().has_value());
    for (const CalibrationBaseline& baseline : allRows<CalibrationBaseline>(fixture)) EXPECT_FALSE(baseline.isActive);
}

TEST_F(RecordOperationsTest, MetricProfilesAreSavedByKeyAndDeletedByCalibration) {
    const QUuid calibration = QUuid::createUuid();
    CalibrationMetricProfile profile = makeProfile(calibration, 1.0);
    store->saveCalibrationMetricProfile(profile);
    profile.durationSeconds = 12;
    // A second save with the same profile id replaces the first rather than failing: after three
    // saves of two keys only two rows exist.
    store->saveCalibrationMetricProfile(profile);
    store->saveCalibrationMetricProfile(makeProfile(QUuid::createUuid(), 2.0));

    const auto found = store->calibrationMetricProfile(calibration);
    ASSERT_TRUE(found.has_value());
    // The lookup by calibration returns the replaced version, with durationSeconds 12.
    EXPECT_EQ(found->rowValues(), profile.rowValues());
    EXPECT_FALSE(store->calibrationMetricProfile(QUuid::createUuid()).has_value());

    // Deleting for an unknown calibration does nothing and does not throw.
    EXPECT_NO_THROW(store->deleteCalibrationMetricProfiles(QUuid::createUuid()));
    EXPECT_EQ(allRows<CalibrationMetricProfile>(fixture).size(), 2u);
    // Only the rows of the given calibration are removed; the other profile stays.
    store->deleteCalibrationMetricProfiles(calibration);
    EXPECT_FALSE(store->calibrationMetricProfile(calibration).has_value());
    EXPECT_EQ(allRows<CalibrationMetricProfile>(fixture).size(), 1u);
}

TEST_F(RecordOperationsTest, CompletionsAreFoundByBothKeysAndUniqueOnThem) {
    FeatureRequestCollectionCompletion completion = makeCompletion("spring", "anon:device-1");
    store->saveFeatureRequestCollectionCompletion(completion);
    // A lookup needs both collection and submitter to match; changing either one finds nothing.
    EXPECT_EQ(store->featureRequestCollectionCompletion("spring", "anon:device-1")->rowValues(), completion.rowValues());
    EXPECT_FALSE(store->featureRequestCollectionCompletion("spring", "user:x").has_value());
    EXPECT_FALSE(store->featureRequestCollectionCompletion("autumn", "anon:device-1").has_value());

    completion.userID = "user-1";
    // Saving the same id again with a new userID replaces the row.
    store->saveFeatureRequestCollectionCompletion(completion);
    EXPECT_EQ(store->featureRequestCollectionCompletion("spring", "anon:device-1")->rowValues(), completion.rowValues());

    // A new id with an existing collection and submitter breaks the uniqueness constraint, and the
    // table keeps its single row.
    EXPECT_EQ(errorKind([&] {
                  store->saveFeatureRequestCollectionCompletion(makeCompletion("spring", "anon:device-1"));
              }),
              DatabaseError::Kind::sqlite);
    EXPECT_EQ(allRows<FeatureRequestCollectionCompletion>(fixture).size(), 1u);
}

TEST_F(RecordOperationsTest, LoadSettingsCreatesTheDefaultRowOnAnEmptyTable) {
    // Emptying the table through the inspecting connection makes loadSettings meet a missing
    // settings row.
    fixture.inspect()->write([](Database& db) { db.execute("DELETE FROM user_settings"); });
    // The load inserts the default settings under the singleton id; the second load reads that row
    // and adds none.
    const UserSettings loaded = store->loadSettings();
    const UserSettings defaults = UserSettings::makeDefault(UserSettings::singletonID());
    EXPECT_EQ(loaded.rowValues(), defaults.rowValues());
    fixture.inspect()->read([](Database& db) {
        const auto rows = db.query("SELECT id FROM user_settings");
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].value("id"), DatabaseValue(UserSettings::singletonID()));
    });
    EXPECT_EQ(store->loadSettings().rowValues(), defaults.rowValues());
    EXPECT_EQ(allRows<UserSettings>(fixture).size(), 1u);
}

TEST_F(RecordOperationsTest, SettingsAlwaysComeAndGoWithTheBestBackend) {
    // The stored 'Standard' text is read as the best backend, but reading does not rewrite the
    // stored text.
    fixture.inspect()->write(
        [](Database& db) { db.execute("UPDATE user_settings SET detectionModelQuality = 'Standard'"); });
    EXPECT_EQ(store->loadSettings().detectionModelQuality, DetectionBackend::best);
    fixture.inspect()->read([](Database& db) {
        EXPECT_EQ(db.queryOne("SELECT detectionModelQuality FROM user_settings")->text("detectionModelQuality"),
                  "Standard");
    });

    // Saving under a new random id still leaves a single row, now with that id, and the backend is
    // stored as best whatever was chosen.
    UserSettings changed = UserSettings::makeDefault(QUuid::createUuid());
    changed.detectionModelQuality = DetectionBackend::mediaPipePose;
    changed.reminderThresholdStrain = 61;
    store->saveSettings(changed);
    const auto rows = allRows<UserSettings>(fixture);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].id, changed.id);
    EXPECT_EQ(rows[0].reminderThresholdStrain, 61);
    EXPECT_EQ(rows[0].detectionModelQuality, DetectionBackend::best);
}

TEST_F(RecordOperationsTest, AnUndecodableSettingsRowIsAnErrorNotDefaults) {
    // 'pebble' is not a palette the record decodes, so loading throws a decoding error instead of
    // falling back to defaults.
    fixture.inspect()->write([](Database& db) { db.execute("UPDATE user_settings SET reminderColorPalette = 'pebble'"); });
    EXPECT_EQ(errorKind([&] { store->loadSettings(); }), DatabaseError::Kind::decoding);
}

TEST_F(RecordOperationsTest, ReminderEventsTakeTheCurrentScopeAndRefreshTheHoursTheyTouch) {
    // One sample at 10:05 local time creates that hour's aggregate under the scope
    // "local:device-1" with no reminders yet.
    const QDateTime tenOClock = localHour(2024, 3, 1, 10);
    store->insertSamples({PostureSample{QUuid::createUuid(), QUuid::createUuid(), tenOClock.addSecs(300), QString(), 40,
                                        30.0, 10.0, 20.0, 5.0, 25.0, SeverityLevel::yellow, 0.9}});
    // Finds the aggregate for one scope and hour by scanning every stored row.
    const auto aggregateAt = [this](const QString& scope, const QDateTime& hour) -> std::optional<HourlyAggregate> {
        for (const HourlyAggregate& aggregate : allRows<HourlyAggregate>(fixture))
            if (aggregate.accountScopeID == scope && aggregate.hourBucket == hour) return aggregate;
        return std::nullopt;
    };
    ASSERT_TRUE(aggregateAt("local:device-1", tenOClock).has_value());
    EXPECT_EQ(aggregateAt("local:device-1", tenOClock)->reminderCount, 0);

    // Twenty minutes into the hour, with an empty scope: saving gives it the current scope and
    // raises that hour's reminder count to 1.
    const ReminderEvent event{QUuid::createUuid(), QUuid::createUuid(), tenOClock.addSecs(1200), QString(), 55, 30.0,
                              std::nullopt};
    store->saveReminderEvent(event);
    EXPECT_EQ(errorKind([&] { store->saveReminderEvent(event); }), DatabaseError::Kind::sqlite);
    auto events = allRows<ReminderEvent>(fixture);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].accountScopeID, "local:device-1");
    EXPECT_EQ(aggregateAt("local:device-1", tenOClock)->reminderCount, 1);

    // An hour without samples gets no aggregate.
    store->saveReminderEvent({QUuid::createUuid(), event.sessionId, tenOClock.addSecs(4 * 3600), QString(), 60, 31.0,
                              std::nullopt});
    EXPECT_FALSE(aggregateAt("local:device-1", tenOClock.addSecs(4 * 3600)).has_value());

    // A dismissal comes back with a blank scope and keeps the stored one.
    ReminderEvent dismissed = event;
    // A scope of only whitespace counts as blank.
    dismissed.accountScopeID = " \n";
    dismissed.dismissedAt = tenOClock.addSecs(1260);
    store->updateReminderEvent(dismissed);
    const auto storedEvent = [this](const QUuid& id) {
        for (const ReminderEvent& stored : allRows<ReminderEvent>(fixture))
            if (stored.id == id) return stored;
        return ReminderEvent{};
    };
    EXPECT_EQ(storedEvent(event.id).accountScopeID, "local:device-1");
    EXPECT_EQ(storedEvent(event.id).dismissedAt, dismissed.dismissedAt);
    // The count stays 1: a dismissal does not count as a second reminder.
    EXPECT_EQ(aggregateAt("local:device-1", tenOClock)->reminderCount, 1);

    // Moving it to another scope refreshes the hour it left.
    ReminderEvent moved = dismissed;
    // Moving the event to user-1 recounts the hour it left down to 0; user-1 has no samples there,
    // so it gets no aggregate.
    moved.accountScopeID = "user-1";
    store->updateReminderEvent(moved);
    EXPECT_EQ(storedEvent(event.id).accountScopeID, "user-1");
    EXPECT_EQ(aggregateAt("local:device-1", tenOClock)->reminderCount, 0);
    EXPECT_FALSE(aggregateAt("user-1", tenOClock).has_value());

    // Never saved: record not found, nothing written.
    const auto before = allRows<HourlyAggregate>(fixture).size();
    // Updating an unknown id throws recordNotFound; the event and aggregate counts show nothing
    // was written.
    EXPECT_EQ(errorKind([&] { store->updateReminderEvent({QUuid::createUuid(), event.sessionId, tenOClock, "", 1, 1.0,
                                                          std::nullopt}); }),
              DatabaseError::Kind::recordNotFound);
    EXPECT_EQ(allRows<ReminderEvent>(fixture).size(), 2u);
    EXPECT_EQ(allRows<HourlyAggregate>(fixture).size(), before);
}
