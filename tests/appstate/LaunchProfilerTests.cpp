/*
 * Tests the launch-metrics recorder. Each test runs inside a TemporaryFolderScope, so the metrics
 * file resolves into a fresh folder. The test records through LaunchProfiler::record or
 * AppStateLaunchProfiler::appendMetric, then reads the file back with LaunchMetricsFile::decode.
 * Both recorders write to one list. The tests check record order, compact JSON, owner-only
 * permissions, the replacement of undecodable or linked files, that another user's file is left
 * alone, and that concurrent writes from both recorders lose nothing.
 */
#include "appstate/LaunchProfiler.h"

#include "support/TemporaryFolderScope.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace alignetta;

namespace {

class LaunchProfilerTest : public ::testing::Test {
protected:
    // A missing file and content that fails to decode both yield an empty list, so a test
    // expecting records fails on the comparison rather than on a read error.
    std::vector<LaunchMetric> metrics() const {
        QFile file(LaunchMetricsFile::path());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return LaunchMetricsFile::decode(file.readAll()).value_or(std::vector<LaunchMetric>{});
    }
    // Plants raw bytes past the recorder. ASSERT_TRUE in a void helper only returns from the
    // helper, so the calling test keeps running after a failed open.
    void writeRaw(const QByteArray& content) const {
        QFile file(LaunchMetricsFile::path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // A member, so each test gets its own folder for the fixture's lifetime.
    test::TemporaryFolderScope tmp;
};

TEST_F(LaunchProfilerTest, FileLivesInTheTemporaryFolder) {
    // The file name is fixed, and both front ends must report the same path because they append to
    // the same list.
    EXPECT_EQ(LaunchProfiler::metricsFilePath(), tmp.filePath("alignetta-launch-metrics.json"));
    EXPECT_EQ(AppStateLaunchProfiler::metricsFilePath(), LaunchProfiler::metricsFilePath());
}

// 0.0123456789 must come back exactly, so values are stored without rounding.
TEST_F(LaunchProfilerTest, AppendsInOrderUnroundedAsACompactArrayOwnerOnly) {
    LaunchProfiler::record("StorageService initialized", 0.0123456789);
    AppStateLaunchProfiler::appendMetric("Today summary refreshed", 2.5);
    EXPECT_EQ(metrics(), (std::vector<LaunchMetric>{{"StorageService initialized", 0.0123456789},
                                                    {"Today summary refreshed", 2.5}}));
    QFile file(LaunchMetricsFile::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_TRUE(content.startsWith("[{")) << content.constData();
    EXPECT_FALSE(content.contains('\n'));
    // Masking with the four group and other bits and comparing with an empty set checks that none
    // is granted, whatever the owner bits are.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFile::Permissions());
}

// Each sample fails to decode for its own reason: not JSON, an object instead of an array, a
// missing duration, a non-string name, or a non-object element. In every case the next record
// starts a fresh list holding only itself.
TEST_F(LaunchProfilerTest, UndecodableContentIsReplacedByTheNewRecord) {
    for (const QByteArray& bad : {QByteArray("not json"), QByteArray("{\"name\":\"x\",\"durationSeconds\":1}"),
                                  QByteArray("[{\"name\":\"x\"}]"), QByteArray("[{\"name\":1,\"durationSeconds\":1}]"),
                                  QByteArray("[1]")}) {
        writeRaw(bad);
        LaunchProfiler::record("CameraService initialized", 0.5);
        EXPECT_EQ(metrics(), (std::vector<LaunchMetric>{{"CameraService initialized", 0.5}})) << bad.constData();
    }
}

TEST_F(LaunchProfilerTest, ResetAndDeletionStartTheListAgain) {
    LaunchProfiler::record("A", 1);
    // reset runs through queue()->sync, and the exists check right after relies on sync returning
    // only once reset has run.
    LaunchProfiler::queue()->sync([] { LaunchProfiler::reset(); });
    EXPECT_FALSE(QFile::exists(LaunchMetricsFile::path()));
    LaunchProfiler::queue()->sync([] { LaunchProfiler::reset(); });  // no file: nothing happens
    LaunchProfiler::record("B", 2);
    // Deleting the file between records acts like reset: C starts a new list and B is gone.
    QFile::remove(LaunchMetricsFile::path());
    LaunchProfiler::record("C", 3);
    EXPECT_EQ(metrics(), (std::vector<LaunchMetric>{{"C", 3}}));
}

TEST_F(LaunchProfilerTest, APlantedLinkIsReplacedNeverFollowed) {
    const QString target = tmp.filePath("victim.txt");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me");
    }
    // A symbolic link at the metrics path points at the target. Recording must put a regular file
    // in its place instead of writing through the link, leaving "keep me" intact.
    ASSERT_TRUE(QFile::link(target, LaunchMetricsFile::path()));
    LaunchProfiler::record("A", 1);

    QFile victim(target);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), QByteArray("keep me"));
    EXPECT_FALSE(QFileInfo(LaunchMetricsFile::path()).isSymLink());
    EXPECT_EQ(metrics(), (std::vector<LaunchMetric>{{"A", 1}}));
}

TEST_F(LaunchProfilerTest, AFileOfAnotherUserIsNeitherReadNorReplaced) {
    // Only root may change a file's owner, so the test skips otherwise.
    if (::getuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
    writeRaw("[{\"name\":\"theirs\",\"durationSeconds\":1}]");
    // After the file is handed to another uid and gid, the recorder neither decodes nor replaces
    // it. The planted "theirs" record stays and A is not added.
    ASSERT_EQ(::chown(QFile::encodeName(LaunchMetricsFile::path()).constData(), 65534, 65534), 0);
    LaunchProfiler::record("A", 1);
    EXPECT_EQ(metrics(), (std::vector<LaunchMetric>{{"theirs", 1}}));
}

// Each thread appends 40 records through a different front end. If their read-modify-write cycles
// interleaved, one append could overwrite the other, and the count would fall below 80.
TEST_F(LaunchProfilerTest, BothRecordersTogetherLoseNoRecord) {
    constexpr int perThread = 40;
    std::thread launch([] {
        for (int i = 0; i < perThread; ++i) LaunchProfiler::record(QStringLiteral("launch %1").arg(i), i);
    });
    std::thread state([] {
        for (int i = 0; i < perThread; ++i) AppStateLaunchProfiler::appendMetric(QStringLiteral("state %1").arg(i), i);
    });
    launch.join();
    state.join();
    EXPECT_EQ(metrics().size(), 2u * perThread);
}

// Rounds to three places: 0.0004 gives 0.000 and 1.23456 gives 1.235. A full stop is kept under a
// German numeric locale, whose separator is a comma. The locale is reset to C so later tests are
// unaffected.
TEST(LaunchSeconds, FormatsWithThreeDecimalsAndAFullStopInAnyLocale) {
    EXPECT_EQ(formatLaunchSeconds(0.0004), "0.000");
    EXPECT_EQ(formatLaunchSeconds(1.23456), "1.235");
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    EXPECT_EQ(formatLaunchSeconds(12.5), "12.500");
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace
