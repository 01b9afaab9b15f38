// Sessions left open by a run that never stopped them are closed at the next
// launch from their stored rows.
#include "StoreFileFixture.h"
#include "StoreTestSupport.h"

#include "model/RecordPersistence.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::test;

namespace {

// The start of every session built here; all offsets below are seconds after it.
const QDateTime kStart(QDate(2026, 3, 2), QTime(9, 0), Qt::UTC);

QDateTime after(int seconds) { return kStart.addSecs(seconds); }

// An empty dismissedAfter stores a reminder that was never dismissed.
struct StoredReminder {
    int triggeredAfter;
    std::optional<int> dismissedAfter;
};

// The expected endedAt, average and reminder count after closing. name becomes the test-case
// suffix.
struct UnfinishedCase {
    const char* name;
    std::vector<std::pair<int, std::int64_t>> samples;  // seconds after the start, strain
    std::vector<StoredReminder> reminders;
    QDateTime endedAt;
    std::optional<double> average;
    std::int64_t reminderCount;
};

class UnfinishedSessions : public ::testing::TestWithParam<UnfinishedCase> {};

// The positional fields leave endedAt empty, with no reminders and no average, so the session is
// unfinished. The calibration id is random.
Session openSession(const QUuid& id, double pausedSeconds = 0) {
    return {id, kStart, std::nullopt, pausedSeconds, 0, std::nullopt, QUuid::createUuid()};
}

// Reads the row back with a plain query through inspect(), so the check sees what the file holds
// and not the store's view of it.
Session storedSession(StoreFileFixture& files, const QUuid& id) {
    return *files.inspect()->read([&](Database& db) {
        return fetchOneRecord<Session>(db, QStringLiteral("SELECT * FROM sessions WHERE id = ?"), {DatabaseValue(id)});
    });
}

}  // namespace

// In the "samples" case the rows are stored at 30, 90 and 60 seconds. The latest one, at 90, gives
// endedAt, and the strains 10 + 40 + 21 = 71 over 3 rows give 71/3.
TEST_P(UnfinishedSessions, ClosedFromTheStoredRows) {
    const UnfinishedCase& c = GetParam();
    StoreFileFixture files;
    const QUuid id = QUuid::createUuid();
    const QUuid other = QUuid::createUuid();
    {
        auto store = files.open();
        // A non-zero paused time lets the test check that closing leaves it unchanged.
        store->saveSession(openSession(id, 12.5));
        std::vector<PostureSample> samples;
        for (const auto& [seconds, strain] : c.samples)
            samples.push_back(sampleAt(after(seconds), strain, QString(), id));
        // Rows of another session, later and stronger, count for it only.
        samples.push_back(sampleAt(after(5000), 99, QString(), other));
        store->insertSamples(samples);
        for (const StoredReminder& r : c.reminders) {
            ReminderEvent event = reminderAt(after(r.triggeredAfter), QString());
            event.sessionId = id;
            if (r.dismissedAfter) event.dismissedAt = after(*r.dismissedAfter);
            store->saveReminderEvent(event);
        }
    }

    auto relaunched = files.open();
    // The relaunched store closes open sessions from their sample and reminder rows.
    relaunched->closeUnfinishedSessions();
    const Session closed = storedSession(files, id);
    EXPECT_EQ(closed.endedAt, c.endedAt);
    EXPECT_EQ(closed.avgPostureStrain, c.average);
    EXPECT_EQ(closed.reminderCount, c.reminderCount);
    EXPECT_EQ(closed.pausedDurationSeconds, 12.5) << "the paused time stays as stored";
    EXPECT_EQ(closed.startedAt, kStart);
}

// With no rows, the end equals the start and the average stays empty. In reminders_without_samples
// the latest time is the undismissed trigger at 70, later than the dismissal at 50, and the two
// reminders give the count 2. In samples_and_reminders the strains 80 and 60 average 70, and the
// dismissal at 25 is later than the last sample at 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, UnfinishedSessions,
    ::testing::Values(
        UnfinishedCase{"no_rows", {}, {}, kStart, std::nullopt, 0},
        // Stored out of order: the latest sample ends it; integer strains, real average.
        UnfinishedCase{"samples", {{30, 10}, {90, 40}, {60, 21}}, {}, after(90), 71.0 / 3.0, 0},
        UnfinishedCase{"reminders_without_samples", {}, {{40, 50}, {70, std::nullopt}}, after(70), std::nullopt, 2},
        // A dismissal after the last sample: the session lasted until then.
        UnfinishedCase{"samples_and_reminders", {{10, 80}, {20, 60}}, {{15, 25}}, after(25), 70.0, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// A session that already has endedAt is not counted or changed. Otherwise its sample at 900
// seconds with strain 90 would push out its end and change its average.
TEST(UnfinishedSessionsOnly, StoppedSessionsStayAsTheyWere) {
    StoreFileFixture files;
    auto store = files.open();
    Session stopped = openSession(QUuid::createUuid());
    stopped.endedAt = after(600);
    stopped.reminderCount = 3;
    stopped.avgPostureStrain = 42.0;
    store->saveSession(stopped);
    store->insertSamples({sampleAt(after(900), 90, QString(), stopped.id)});
    EXPECT_EQ(store->closeUnfinishedSessions(), 0);
    const Session stored = storedSession(files, stopped.id);
    EXPECT_EQ(stored.endedAt, after(600));
    EXPECT_EQ(stored.reminderCount, 3);
    EXPECT_EQ(stored.avgPostureStrain, 42.0);
}
