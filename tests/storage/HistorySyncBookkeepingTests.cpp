/*
 * Exercises the bookkeeping that merges remote hourly aggregates and deletion tombstones into the
 * local store and tracks which local rows still need uploading. The HistorySync fixture runs
 * merges and marks inside the store queue's write and pending lookups inside its read, always for
 * one scope and device. Tests pin down last-writer-wins with its tie rules, the rollback of a
 * whole merge when one item fails, paging of pending rows, and that a mark clears only the version
 * that was read. They also check that a per-scope count includes every device.
 */
#include "StoreTestSupport.h"

#include "storage/HistorySyncBookkeeping.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::test;

namespace {

// Every pending read in the fixture uses this scope and device; rows written under any other scope
// or device are there to prove they are left out.
const QString kScope = QStringLiteral("user-1");
const QString kDevice = QStringLiteral("device-a");
// kHour is the hour bucket; kT is a stamp an hour later, used as sourceUpdatedAt and lastSyncedAt
// in the rows built here.
const QDateTime kHour = utc(2026, 3, 2, 10);
const QDateTime kT = utc(2026, 3, 2, 11);

class HistorySync : public ::testing::Test {
protected:
    // Tombstones default to empty so merges of aggregates alone read simply; applyRemoteHistory is
    // static and needs no bookkeeping instance.
    void apply(const std::vector<HourlyAggregate>& aggregates,
               const std::vector<HourlyAggregateDeletionTombstone>& tombstones = {}) {
        store.queue().write(
            [&](Database& db) { HistorySyncBookkeeping::applyRemoteHistory(db, aggregates, tombstones); });
    }
    // The default limit of 168 is the page size that PendingRowsComeInLimitedReadsUntilNoneIsLeft
    // checks against.
    std::vector<HourlyAggregate> pending(int limit = 168) {
        return store.queue().read(
            [&](Database& db) { return sync.unsyncedHourlyAggregates(db, kScope, kDevice, limit); });
    }
    std::vector<HourlyAggregateDeletionTombstone> pendingTombstones(int limit = 168) {
        return store.queue().read(
            [&](Database& db) { return sync.unsyncedDeletionTombstones(db, kScope, kDevice, limit); });
    }
    // The rows are reduced to their ids; the test at the end of the file shows the date passed in
    // becomes the row's lastSyncedAt when the row was not read first.
    void mark(const std::vector<HourlyAggregate>& rows, const QDateTime& at) {
        store.queue().write([&](Database& db) { sync.markHourlyAggregatesSynced(db, idsOf(rows), at); });
    }
    // Works for aggregate and tombstone rows alike and keeps their order.
    static std::vector<QUuid> idsOf(const auto& rows) {
        std::vector<QUuid> ids;
        for (const auto& row : rows) ids.push_back(row.id);
        return ids;
    }

    // Each test gets a fresh store, so no rows or clock state leak between tests.
    StoreFixture store;
    HistorySyncBookkeeping sync;
};

// What stays stored for one key after a stored row meets an incoming one.
TEST_F(HistorySync, LastWriterWinsWithTheTieRules) {
    enum class Stored { aggregate, tombstone };
    enum class Incoming { aggregate, tombstone };
    enum class Outcome { storedAggregateKept, incomingAggregateStored, noAggregate };
    // One case is one stored row for a key, one incoming item for the same key, and their stamp
    // difference.
    struct Case {
        const char* name;
        Stored stored;
        Incoming incoming;
        int incomingOffsetSeconds;  // incoming stamp minus stored stamp
        Outcome outcome;
    } cases[] = {
        {"aggregate vs older aggregate", Stored::aggregate, Incoming::aggregate, -1, Outcome::storedAggregateKept},
        {"aggregate vs equal aggregate", Stored::aggregate, Incoming::aggregate, 0, Outcome::incomingAggregateStored},
        {"aggregate vs later aggregate", Stored::aggregate, Incoming::aggregate, 1, Outcome::incomingAggregateStored},
        {"tombstone vs equal aggregate", Stored::tombstone, Incoming::aggregate, 0, Outcome::noAggregate},
        {"tombstone vs later aggregate", Stored::tombstone, Incoming::aggregate, 1, Outcome::incomingAggregateStored},
        {"aggregate vs equal tombstone", Stored::aggregate, Incoming::tombstone, 0, Outcome::noAggregate},
        {"aggregate vs older tombstone", Stored::aggregate, Incoming::tombstone, -1, Outcome::storedAggregateKept},
    };
    // Every case builds its own fixture, so the rows of earlier cases cannot affect later ones.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StoreFixture fixture;
        // The fourth and fifth arguments are sourceUpdatedAt and lastSyncedAt; both candidates are
        // stamped kT, and only the one the case names is inserted.
        const HourlyAggregate storedRow = aggregateRow(kScope, "device-b", kHour, kT, kT);
        const HourlyAggregateDeletionTombstone storedTombstone = tombstoneRow(kScope, "device-b", kHour, kT, kT);
        if (c.stored == Stored::aggregate) fixture.insert(storedRow);
        if (c.stored == Stored::tombstone) fixture.insert(storedTombstone);

        // An offset of -1 stamps the incoming item one second before kT; 0 makes a tie.
        const QDateTime stamp = kT.addSecs(c.incomingOffsetSeconds);
        HourlyAggregate incoming = aggregateRow(kScope, "device-b", kHour, stamp, stamp);
        // 77 marks the incoming payload, so the outcome can tell which aggregate survived.
        incoming.avgPostureStrain = 77;
        std::vector<HourlyAggregate> aggregates;
        std::vector<HourlyAggregateDeletionTombstone> tombstones;
        if (c.incoming == Incoming::aggregate) aggregates.push_back(incoming);
        if (c.incoming == Incoming::tombstone)
            tombstones.push_back(tombstoneRow(kScope, "device-b", kHour, stamp, stamp));
        fixture.queue().write(
            [&](Database& db) { HistorySyncBookkeeping::applyRemoteHistory(db, aggregates, tombstones); });

        const auto rows = fixture.aggregates();
        switch (c.outcome) {
        case Outcome::storedAggregateKept:
            ASSERT_EQ(rows.size(), 1u);
            // rowValues compares every stored column, so a kept row must come out completely
            // unchanged, stamps included.
            EXPECT_EQ(rows[0].rowValues(), storedRow.rowValues());
            break;
        case Outcome::incomingAggregateStored:
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].avgPostureStrain, 77);
            // The incoming stamps are stored as received rather than set to the merge time.
            EXPECT_EQ(rows[0].lastSyncedAt, stamp);
            // A stored row keeps its id.
            EXPECT_EQ(rows[0].id, c.stored == Stored::aggregate ? storedRow.id : incoming.id);
            break;
        // Ties between aggregates go to the incoming one, but any tie involving a tombstone ends
        // with no aggregate.
        case Outcome::noAggregate: EXPECT_TRUE(rows.empty()); break;
        }
        // A stored tombstone stays as it was under a later aggregate.
        if (c.stored == Stored::tombstone) {
            ASSERT_EQ(fixture.tombstones().size(), 1u);
            EXPECT_EQ(fixture.tombstones()[0].rowValues(), storedTombstone.rowValues());
        }
    }
}

// Applying tombstones before aggregates in one call means the aggregate then meets a stored
// tombstone of equal stamp and loses, as in the table above.
TEST_F(HistorySync, TombstonesComeFirstAndCompareTheirOwnStamp) {
    // Same key, equal stamps, in one call: the tombstone wins.
    apply({aggregateRow(kScope, "device-b", kHour, kT, kT)}, {tombstoneRow(kScope, "device-b", kHour, kT, kT)});
    EXPECT_TRUE(store.aggregates().empty());
    EXPECT_EQ(store.tombstones().size(), 1u);

    // An incoming tombstone older than the stored one but not older than the
    // stored aggregate: the stored tombstone stays, the aggregate goes.
    const QDateTime hour = kHour.addSecs(3600);
    // Stored tombstone at kT+300, stored aggregate at kT+100, incoming tombstone at kT+200:
    // against the aggregate 200 is not older than 100, so it deletes it; against the tombstone 200
    // is older than 300, so the stored one stays.
    const HourlyAggregateDeletionTombstone later = tombstoneRow(kScope, "device-b", hour, kT.addSecs(300), kT);
    store.insert(later);
    store.insert(aggregateRow(kScope, "device-b", hour, kT.addSecs(100), kT));
    apply({}, {tombstoneRow(kScope, "device-b", hour, kT.addSecs(200), kT)});
    EXPECT_TRUE(store.aggregates().empty());
    // Index 1 because the tombstone left by the first block, an hour earlier, comes first.
    EXPECT_EQ(store.tombstones().at(1).rowValues(), later.rowValues());
}

// The clash row's only stamp is kT; the five incoming rows belong to device-c and cover five
// consecutive hours.
TEST_F(HistorySync, FailingItemRollsTheWholeMergeBack) {
    const HourlyAggregate clash = aggregateRow(kScope, "device-b", kHour, kT);
    store.insert(clash);
    std::vector<HourlyAggregate> incoming;
    for (int i = 0; i < 5; ++i) incoming.push_back(aggregateRow(kScope, "device-c", kHour.addSecs(3600 * i), kT, kT));
    incoming[2].id = clash.id;  // the third one's id belongs to another stored row
    // The failure on the third item surfaces as DatabaseError out of the write queue.
    EXPECT_THROW(apply(incoming), DatabaseError);
    // Only the clash row is left, so the two rows merged before the failing one were rolled back
    // as well.
    EXPECT_EQ(store.aggregates().size(), 1u);
}

TEST_F(HistorySync, PendingRowsComeInLimitedReadsUntilNoneIsLeft) {
    // Hours are inserted in reverse, so the checks below prove the reads order by hourBucket
    // ascending and not by insertion; with no lastSyncedAt, all 200 rows are pending.
    for (int i = 0; i < 200; ++i) store.insert(aggregateRow(kScope, kDevice, kHour.addSecs(3600 * (199 - i)), kT));
    // Other scopes and devices never show up, whatever their state.
    store.insert(aggregateRow(kScope, "device-b", kHour, kT));
    store.insert(aggregateRow("user-2", kDevice, kHour, kT));

    const auto first = pending();
    // 200 pending rows in pages of 168 give 168 now and 32 on the next read.
    ASSERT_EQ(first.size(), 168u);
    EXPECT_EQ(first.front().hourBucket, kHour);
    EXPECT_EQ(first.back().hourBucket, kHour.addSecs(3600 * 167));
    // Marking the read rows takes them out of later reads, so the second read starts at hour 168.
    mark(first, store.clock().now());
    const auto second = pending();
    ASSERT_EQ(second.size(), 32u);
    EXPECT_EQ(second.front().hourBucket, kHour.addSecs(3600 * 168));
    mark(second, store.clock().now());
    EXPECT_TRUE(pending().empty());
}

// The three rows are synced at their change (not pending), synced one second before it (pending),
// and never synced (pending).
TEST_F(HistorySync, PendingMeansNeverSyncedOrSyncedBeforeTheLastChange) {
    store.insert(aggregateRow(kScope, kDevice, kHour, kT, kT));
    store.insert(aggregateRow(kScope, kDevice, kHour.addSecs(3600), kT, kT.addSecs(-1)));
    store.insert(aggregateRow(kScope, kDevice, kHour.addSecs(7200), kT));
    const auto rows = pending();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].hourBucket, kHour.addSecs(3600));
    EXPECT_EQ(rows[1].hourBucket, kHour.addSecs(7200));

    // Tombstones follow the same rule: one synced at its stamp and one never synced leaves one
    // pending.
    store.insert(tombstoneRow(kScope, kDevice, kHour, kT, kT));
    store.insert(tombstoneRow(kScope, kDevice, kHour.addSecs(3600), kT));
    ASSERT_EQ(pendingTombstones().size(), 1u);
}

// The current hour is rebuilt while an upload is on its way: the mark covers
// the version that was uploaded, and the newer one stays pending.
TEST_F(HistorySync, MarkCoversOnlyTheVersionThatWasRead) {
    // writeSamples rebuilds the hour's aggregate and stamps it from the fixture clock.
    const auto write = [&](const QDateTime& at) { store.writeSamples({sampleAt(at, 40)}, kScope, kDevice); };
    write(kHour.addSecs(10));
    const auto read = pending();
    ASSERT_EQ(read.size(), 1u);

    // Advancing before the rewrite gives the rebuilt row a later sourceUpdatedAt than the version
    // just read.
    store.clock().advance(std::chrono::seconds(5));
    write(kHour.addSecs(20));  // rebuilt after the read
    store.clock().advance(std::chrono::seconds(1));
    mark(read, store.clock().now());  // the upload's confirmation comes later

    // The mark is dated after the rebuild, yet the rebuilt version was never read, so it must
    // still be pending.
    const auto still = pending();
    ASSERT_EQ(still.size(), 1u);
    // Two samples show the pending row is the rebuilt version, not the uploaded one.
    EXPECT_EQ(still[0].sampleCount, 2);
    mark(still, store.clock().now());
    EXPECT_TRUE(pending().empty());
}

TEST_F(HistorySync, ConfirmedRowWithAStampAheadOfTheClockIsNotPendingForEver) {
    // An hour ahead of the clock, so the mark's date below is earlier than the row's own change.
    const QDateTime ahead = store.clock().now().addSecs(3600);
    store.insert(aggregateRow(kScope, kDevice, kHour, ahead));
    store.insert(tombstoneRow(kScope, kDevice, kHour, ahead));
    const auto rows = pending();
    const auto tombstones = pendingTombstones();
    mark(rows, store.clock().now());
    store.queue().write([&](Database& db) {
        sync.markDeletionTombstonesSynced(db, idsOf(tombstones), store.clock().now());
    });
    EXPECT_TRUE(pending().empty());
    EXPECT_TRUE(pendingTombstones().empty());
    // lastSyncedAt ends at the row's stamp rather than the earlier mark date, which is what stops
    // the row from staying pending.
    EXPECT_EQ(store.aggregates().at(0).lastSyncedAt, ahead);
}

TEST_F(HistorySync, MarkOfARowThatWasNotReadSetsTheDateAndIgnoresUnknownIds) {
    const HourlyAggregate row = aggregateRow(kScope, kDevice, kHour, kT);
    store.insert(row);
    store.queue().write([&](Database& db) {
        // The second id matches no row; it is skipped without an error.
        sync.markHourlyAggregatesSynced(db, {row.id, QUuid::createUuid()}, kT.addSecs(-5));
    });
    const auto rows = store.aggregates();
    EXPECT_EQ(rows[0].lastSyncedAt, kT.addSecs(-5));
    // The given date is stored even though it is before sourceUpdatedAt, so the row stays pending.
    EXPECT_EQ(pending().size(), 1u);  // marked before its last change
}

// Two rows of kScope on different devices count; the user-2 row does not.
TEST_F(HistorySync, CountCoversEveryDeviceOfTheScope) {
    store.insert(aggregateRow(kScope, kDevice, kHour, kT));
    store.insert(aggregateRow(kScope, "device-b", kHour, kT));
    store.insert(aggregateRow("user-2", kDevice, kHour, kT));
    EXPECT_EQ(store.queue().read([](Database& db) { return HistorySyncBookkeeping::hourlyAggregateCount(db, kScope); }),
              2);
}

}  // namespace
