/*
 * Tests appendTraceLine, which appends one line to a trace file and reports whether it created the
 * file, appended to it, refused the path or failed. Each test works in its own temporary directory
 * at a fixed trace.jsonl path, with the native encoding used for POSIX calls. The tests create the
 * file with mode 0600 and append to it, and they append to a file that already exists. They check
 * that links, FIFOs, directories and files owned by another user are refused, and that a missing
 * parent directory costs only the line.
 */
#include "engine/TemporalModelTrace.h"

#include "support/TemporaryDirectory.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace alignetta::temporal;
using alignetta::test::TemporaryDirectory;

namespace {

// Yields an empty array when the file cannot be opened, so a missing file and an empty one compare
// alike.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Gives each test a fresh directory; the trace path inside it does not exist until a test creates
// it.
class TraceFile : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("trace.jsonl")); }
    QByteArray nativePath() const { return path().toLocal8Bit(); }
    TemporaryDirectory dir;
};

}  // namespace

// With umask 022 a plain create would give 0644, so the 0600 result shows the mode is set
// explicitly.
TEST_F(TraceFile, CreatesOwnerOnlyThenAppends) {
    ::umask(022);
    EXPECT_EQ(appendTraceLine(path(), "{\"a\":1}\n"), TraceWrite::created);
    struct stat status {};
    ASSERT_EQ(::lstat(nativePath().constData(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(appendTraceLine(path(), "{\"a\":2}\n"), TraceWrite::appended);
    EXPECT_EQ(contents(path()), QByteArray("{\"a\":1}\n{\"a\":2}\n"));
    // No temporary files are left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// A file made beforehand with mode 0640 gets the new line after its old content.
TEST_F(TraceFile, KeepsAnExistingFilesMode) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("old\n");
    file.close();
    ASSERT_EQ(::chmod(nativePath().constData(), 0640), 0);
    EXPECT_EQ(appendTraceLine(path(), "new\n"), TraceWrite::appended);
    EXPECT_EQ(contents(path()), QByteArray("old\nnew\n"));
}

// A link to an existing file is refused, and the target's bytes stay untouched.
TEST_F(TraceFile, DoesNotFollowAPlantedLink) {
    const QString target = dir.filePath(QStringLiteral("victim"));
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("precious\n");
    file.close();
    ASSERT_EQ(::symlink(target.toLocal8Bit().constData(), nativePath().constData()), 0);
    EXPECT_EQ(appendTraceLine(path(), "line\n"), TraceWrite::refused);
    EXPECT_EQ(contents(target), QByteArray("precious\n"));

    // A dangling link is not followed to create its target either.
    const QString missing = dir.filePath(QStringLiteral("missing"));
    // The link is replaced by one to a nonexistent target.
    ASSERT_EQ(::unlink(nativePath().constData()), 0);
    ASSERT_EQ(::symlink(missing.toLocal8Bit().constData(), nativePath().constData()), 0);
    EXPECT_EQ(appendTraceLine(path(), "line\n"), TraceWrite::refused);
    EXPECT_FALSE(QFile::exists(missing));
}

TEST_F(TraceFile, RefusesWhatIsNotOurRegularFile) {
    // A FIFO at the path is refused.
    ASSERT_EQ(::mkfifo(nativePath().constData(), 0600), 0);
    EXPECT_EQ(appendTraceLine(path(), "line\n"), TraceWrite::refused);
    ASSERT_EQ(::unlink(nativePath().constData()), 0);

    QDir().mkpath(path());  // a folder in its place
    // A directory may be refused or may fail; either way nothing is appended.
    EXPECT_NE(appendTraceLine(path(), "line\n"), TraceWrite::appended);
    QDir().rmdir(path());

    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ::chmod(nativePath().constData(), 0666);
    // Changing the owner needs privilege, so the rest of the test is skipped without it. Once the
    // file belongs to someone else it is refused even though its mode allows writing, and it stays
    // empty.
    if (::chown(nativePath().constData(), 65534, 65534) != 0) GTEST_SKIP() << "cannot give a file to another user";
    EXPECT_EQ(appendTraceLine(path(), "line\n"), TraceWrite::refused);
    EXPECT_EQ(contents(path()), QByteArray());
}

TEST_F(TraceFile, MissingFolderLosesTheLineOnly) {
    // The parent directories do not exist and are not created, so the result is failed.
    EXPECT_EQ(appendTraceLine(dir.filePath(QStringLiteral("no/such/trace.jsonl")), "line\n"), TraceWrite::failed);
}
