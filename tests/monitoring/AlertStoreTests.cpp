/*
 * Tests how the alert service stores reminder events. A save and a dismissal update that follows
 * it quickly must both land in a real store. A store with no database must leave the reminder flow
 * working. drainEventWrites must stop at its timeout, return only after queued writes finish, and
 * return at once when nothing is queued. The service must also run on the Qt event loop when no
 * schedulers are passed. AlertOnStore wires one ManualScheduler into the service as both scheduler
 * dependencies, so time and posted work move only when a test advances the clock or calls runDue.
 * GatedStore holds reminder-event writes on a condition variable until the test calls open(), so a
 * drain can be watched both before and after the writes complete.
 */
#include "AlertTestSupport.h"

#include "storage/StoreFileFixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <condition_variable>
#include <mutex>

using namespace alignetta;
using namespace alignetta::test;
using namespace std::chrono_literals;

namespace {

// The alert service on a real store in a temporary file.
struct AlertOnStore : ::testing::Test {
    StoreFileFixture files;
    // Opened on the temporary file that files owns, so storedRows can read the same database back
    // through a separate connection.
    std::shared_ptr<StorageService> store{files.open()};
    // One scheduler is passed twice in Dependencies, so timers and posted callbacks both wait for
    // advance or runDue.
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    // Given the clock, so collapse completions for notch panels are scheduled on it instead of
    // running at once.
    std::shared_ptr<RecordingPanelFactory> panels = std::make_shared<RecordingPanelFactory>(clock);
    std::unique_ptr<AlertService> alerts =
        std::make_unique<AlertService>(store, AlertService::Dependencies{clock, clock, panels});
    QUuid sessionId = QUuid::createUuid();
    UserSettings settings;

    // Both durations are zero, so trigger expects a single evaluated sample plus runDue to leave
    // an active reminder, and no later timer in these tests closes it on its own.
    AlertOnStore() {
        settings.reminderSustainedDurationSeconds = 0;
        settings.reminderAutoDismissSeconds = 0;
        alerts->setCurrentSessionId(sessionId);
    }

    // The ASSERT only ends this helper, not the calling test, as gtest assertions in a void helper
    // do.
    void trigger(int strain, double neckLoad) {
        alerts->evaluate(AlertFixture::sample(strain, 0.9, neckLoad), settings);
        clock->runDue();
        ASSERT_TRUE(alerts->activeReminderState());
    }

    // Every column of every reminder_events row, so a test can check both the row count and the
    // full column layout.
    std::vector<Row> storedRows() const {
        return files.inspect()->read([](Database& db) { return db.query("SELECT * FROM reminder_events"); });
    }
};

// A store whose reminder-event writes wait until the test opens the gate.
class GatedStore final : public RecordingStore {
public:
    // The flag is set under the mutex, so a writer between its predicate check and its sleep
    // cannot miss it; notify_all wakes every blocked write.
    void open() {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    // Blocks before anything is recorded, so writes() stays empty until open() is called.
    void saveReminderEvent(const ReminderEvent& event) override {
        wait();
        RecordingStore::saveReminderEvent(event);
    }
    void updateReminderEvent(const ReminderEvent& event) override {
        wait();
        RecordingStore::updateReminderEvent(event);
    }

private:
    // The predicate covers spurious wakeups and the case where open() ran before any write
    // arrived.
    void wait() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return open_; });
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    // Never reset, so once opened the gate stays open for the rest of the store's life.
    bool open_ = false;
};

}  // namespace

// The dismissal lands 1500 ms after the trigger, while the save may still be queued, so the one
// row must carry both the trigger data and dismissedAt.
TEST_F(AlertOnStore, DismissalRightAfterTheSaveIsStoredAndTheDrainWaitsForBoth) {
    int eventsChanged = 0;
    alerts->onReminderEventsChanged = [&] { ++eventsChanged; };
    // Taken before trigger, which only runs due work and never moves the manual clock, so the
    // stored timestamp must equal it.
    const QDateTime triggeredAt = clock->now();
    trigger(64, 15.75);
    // Clicked before the save can have reached the store.
    clock->advance(1500ms);
    panels->clickDismissOnLatestReminder();
    ASSERT_TRUE(alerts->drainEventWrites(10s));

    const std::vector<Row> rows = storedRows();
    ASSERT_EQ(rows.size(), 1u);
    const Row& row = rows[0];
    EXPECT_EQ(row.columnCount(), 7);
    const ReminderEvent stored = ReminderEvent::fromRow(row);
    EXPECT_FALSE(stored.id.isNull());
    EXPECT_EQ(stored.sessionId, sessionId);
    EXPECT_EQ(stored.timestamp, triggeredAt);
    EXPECT_EQ(stored.accountScopeID, "local:device-1");
    EXPECT_EQ(stored.postureStrainAtTrigger, 64);
    EXPECT_EQ(stored.neckLoadAtTrigger, 15.75);
    // triggeredAt plus 1500 ms shows the update reached the row the save created, not a second
    // row.
    EXPECT_EQ(stored.dismissedAt, triggeredAt.addMSecs(1500));

    // Each finished write posts one callback to the main queue, so a save and an update give a
    // count of 2 once those callbacks run.
    clock->runDue();
    EXPECT_EQ(eventsChanged, 2);
}

// The database path's parent folders do not exist, so the store opens without a database and its
// reminder-event writes fail.
TEST_F(AlertOnStore, StoreWithoutDatabaseLeavesTheReminderFlowIntact) {
    StoreFileFixture broken;
    auto noDatabase = std::make_shared<StorageService>(broken.directory.filePath("missing/dir/posture.db"),
                                                       broken.defaults);
    ASSERT_FALSE(noDatabase->isDatabaseAvailable());
    // Assigning to the unique_ptr destroys the fixture's service and puts one on the broken store
    // in its place.
    alerts = std::make_unique<AlertService>(noDatabase, AlertService::Dependencies{clock, clock, panels});
    alerts->setCurrentSessionId(sessionId);
    int eventsChanged = 0;
    alerts->onReminderEventsChanged = [&] { ++eventsChanged; };
    trigger(80, 12);
    alerts->dismissActiveReminder();
    ASSERT_TRUE(alerts->drainEventWrites(10s));
    clock->runDue();
    // Even with failed writes, both change callbacks fire and the dismissal still clears the
    // reminder.
    EXPECT_EQ(eventsChanged, 2);
    EXPECT_FALSE(alerts->isReminderActiveOrPending());
}

// There is no panel factory here, so only the store writes are checked; the service is still
// expected to save on trigger and update on dismissal.
TEST(AlertEventWrites, DrainIsBoundedAndReturnsOnceSaveAndUpdateAreWritten) {
    auto clock = std::make_shared<ManualScheduler>();
    auto store = std::make_shared<GatedStore>();
    AlertService alerts(store, AlertService::Dependencies{clock, clock, nullptr});
    alerts.setCurrentSessionId(QUuid::createUuid());
    UserSettings settings;
    settings.reminderSustainedDurationSeconds = 0;
    alerts.evaluate(AlertFixture::sample(90), settings);
    clock->runDue();
    alerts.dismissActiveReminder();

    // With the gate closed, the 20 ms drain times out and reports false.
    EXPECT_FALSE(alerts.drainEventWrites(20ms));
    EXPECT_TRUE(store->writes().isEmpty());

    store->open();
    ASSERT_TRUE(alerts.drainEventWrites(10s));
    const QStringList writes = store->writes();
    ASSERT_EQ(writes.size(), 2);
    EXPECT_TRUE(writes[0].startsWith("save "));
    EXPECT_TRUE(writes[1].startsWith("update "));
    // mid(5) strips "save " and mid(7) strips "update ", so both writes must name the same event
    // id.
    EXPECT_EQ(writes[0].mid(5), writes[1].mid(7));
}

TEST(AlertEventWrites, DrainWithNothingQueuedReturnsAtOnce) {
    AlertService alerts(std::make_shared<RecordingStore>(),
                        AlertService::Dependencies{std::make_shared<ManualScheduler>(), std::make_shared<ManualScheduler>(), nullptr});
    // Even with a zero timeout, an empty queue gives true.
    EXPECT_TRUE(alerts.drainEventWrites(0ms));
}

TEST_F(AlertOnStore, RunsOnTheQtMainLoopWithTheSystemClock) {
    auto livePanels = std::make_shared<RecordingPanelFactory>();
    // Null schedulers leave the service on its own defaults, which the test name says are the Qt
    // main loop and the system clock; these panels have no scheduler, so collapse completions run
    // at once.
    AlertService live(store, AlertService::Dependencies{nullptr, nullptr, livePanels});
    live.setCurrentSessionId(sessionId);
    int eventsChanged = 0;
    std::vector<bool> visibility;
    live.onReminderEventsChanged = [&] { ++eventsChanged; };
    live.onReminderOverlayVisibilityChanged = [&](bool visible) { visibility.push_back(visible); };
    // Processes Qt events in slices of up to 10 ms until done holds or 10 s pass, then reports
    // done one last time.
    const auto spin = [](const std::function<bool()>& done) {
        QDeadlineTimer deadline(10s);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return done();
    };

    live.evaluate(AlertFixture::sample(70), settings);
    ASSERT_TRUE(spin([&] { return eventsChanged == 1 && visibility.size() == 1; }));
    EXPECT_EQ(livePanels->log, QStringList{"reminder#1 show"});

    live.dismissActiveReminder();
    ASSERT_TRUE(spin([&] { return eventsChanged == 2 && visibility.size() == 2; }));
    // Shown on the trigger and hidden on the dismissal, in that order.
    EXPECT_EQ(visibility, (std::vector<bool>{true, false}));
    EXPECT_EQ(livePanels->log, (QStringList{"reminder#1 show", "reminder#1 dismiss"}));
    ASSERT_EQ(storedRows().size(), 1u);
    EXPECT_FALSE(storedRows()[0].isNull("dismissedAt"));
}
