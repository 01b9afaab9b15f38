#include "StoreFileFixture.h"

#include "platform/ChildProcess.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

#include <chrono>
#include <csignal>
#include <thread>

using namespace alignetta;
using namespace alignetta::test;
using namespace std::chrono_literals;

namespace {

// The writer's sample number 0.
const QDateTime kFirstSampleTime = QDateTime(QDate(2026, 3, 2), QTime(8, 0), Qt::UTC);

// Reads "committed <n>" lines from the writer until it has reported at least
// `atLeast` samples; returns the last number reported, or -1 when the writer
// stopped or went quiet first.
qint64 readCommittedUntil(ChildProcess& writer, qint64 atLeast) {
    QByteArray line;
    qint64 committed = -1;
    while (committed < atLeast) {
        char byte = 0;
        if (writer.readByte(byte, 30s) != ChildProcess::ReadResult::byte) return -1;
        if (byte != '\n') {
            line.append(byte);
            continue;
        }
        if (!line.startsWith("committed ")) return -1;
        committed = line.mid(10).toLongLong();
        line.clear();
    }
    return committed;
}

void killAndReap(ChildProcess& writer) {
    ::kill(writer.processID(), SIGKILL);
    while (writer.isRunning()) std::this_thread::sleep_for(1ms);
}

}  // namespace

// A writer killed while monitoring, several times over on the same file: the
// file must open and migrate every time and hold each batch that was
// committed, whole, with the hourly rows written in the same transactions.
TEST(KilledWriter, EveryCommittedBatchSurvivesASigkill) {
    StoreFileFixture files;
    qint64 stored = 0;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ChildProcess::Options options;
        options.program = QStringLiteral(ALIGNETTA_STORE_WRITER_CHILD);
        options.arguments = {files.databasePath, files.defaults.filePath(), QString::number(stored)};
        auto writer = ChildProcess::start(options);
        ASSERT_NE(writer, nullptr);
        // Let it write a while, then kill it at an arbitrary point of its
        // writing: it never pauses between batches.
        const qint64 committed = readCommittedUntil(*writer, stored + 57 * (20 + QRandomGenerator::global()->bounded(40)));
        ASSERT_GT(committed, stored);
        std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(3000)));
        killAndReap(*writer);

        auto store = files.open();
        ASSERT_TRUE(store->isDatabaseAvailable());
        auto db = files.inspect();
        db->read([&](Database& connection) {
            EXPECT_EQ(connection.queryOne("PRAGMA integrity_check")->text(QStringLiteral("integrity_check")),
                      QStringLiteral("ok"));
            const Row samples = *connection.queryOne(
                "SELECT COUNT(*) AS n, MIN(timestamp) AS first, MAX(timestamp) AS last FROM posture_samples");
            stored = samples.int64(QStringLiteral("n"));
            EXPECT_GE(stored, committed);
            // Batches are written in order, each whole: what is stored is
            // the samples from number 0 on, without a gap (numbered half a
            // second apart).
            const qint64 span = samples.date(QStringLiteral("first")).msecsTo(samples.date(QStringLiteral("last")));
            EXPECT_EQ(samples.date(QStringLiteral("first")), kFirstSampleTime);
            EXPECT_EQ(span, (stored - 1) * 500);
            const Row hours = *connection.queryOne("SELECT TOTAL(sampleCount) AS n FROM hourly_aggregates");
            EXPECT_EQ(qint64(hours.real(QStringLiteral("n"))), stored);
        });
    }
}

// A session whose writer was killed keeps no end; the next launch closes it
// as its stop would have: ended at the last stored sample, with the average
// strain of the stored samples and the count of the stored reminders.
TEST(KilledWriter, TheNextLaunchClosesTheKilledSession) {
    StoreFileFixture files;
    ChildProcess::Options options;
    options.program = QStringLiteral(ALIGNETTA_STORE_WRITER_CHILD);
    options.arguments = {files.databasePath, files.defaults.filePath(), QStringLiteral("0"), QStringLiteral("session")};
    auto writer = ChildProcess::start(options);
    ASSERT_NE(writer, nullptr);
    ASSERT_GT(readCommittedUntil(*writer, 57 * (5 + QRandomGenerator::global()->bounded(20))), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(QRandomGenerator::global()->bounded(3000)));
    killAndReap(*writer);

    const auto openRows = [&] {
        return files.inspect()->read([](Database& db) {
            return db.queryOne("SELECT COUNT(*) AS n FROM sessions WHERE endedAt IS NULL")->int64(QStringLiteral("n"));
        });
    };
    ASSERT_EQ(openRows(), 1) << "the killed writer left its session open";

    auto store = files.open();
    EXPECT_EQ(store->closeUnfinishedSessions(), 1);
    EXPECT_EQ(openRows(), 0);
    files.inspect()->read([&](Database& db) {
        const Row stored = *db.queryOne("SELECT COUNT(*) AS n FROM posture_samples");
        const qint64 samples = stored.int64(QStringLiteral("n"));
        ASSERT_GT(samples, 0);
        const qint64 reminders = db.queryOne("SELECT COUNT(*) AS n FROM reminder_events")->int64(QStringLiteral("n"));
        // Sample k has strain k % 90 and is stamped k half-seconds after the first.
        qint64 strainSum = 0;
        for (qint64 k = 0; k < samples; ++k) strainSum += k % 90;
        const Row session = *db.queryOne("SELECT * FROM sessions");
        EXPECT_EQ(session.date(QStringLiteral("endedAt")), kFirstSampleTime.addMSecs((samples - 1) * 500));
        EXPECT_DOUBLE_EQ(session.real(QStringLiteral("avgPostureStrain")), double(strainSum) / double(samples));
        EXPECT_EQ(session.int64(QStringLiteral("reminderCount")), reminders);
        EXPECT_EQ(session.real(QStringLiteral("pausedDurationSeconds")), 0.0);
    });
    // A second launch finds nothing left to close.
    EXPECT_EQ(files.open()->closeUnfinishedSessions(), 0);
}
