/*
 * Tests the file-backed key-value store for auth data, using a fresh temporary directory for each
 * test. Each key becomes one ".bin" file in a single folder. The first write creates an owner-only
 * folder and file and leaves no temporary file behind. Missing keys and folders are not errors,
 * but a path that cannot be used throws FileStorageError. The fixture builds the storage with
 * inDirectory on a nested folder that does not exist yet, so every test also covers creating that
 * folder on first use.
 */
#include "authflow/FileAuthLocalStorage.h"

#include "support/TemporaryDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace alignetta::authflow;

namespace {

// Returns only the permission bits (for example 0600), or -1 when stat fails, so results compare
// directly with octal literals and file-type bits play no part.
int modeOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) return -1;
    return info.st_mode & 0777;
}

// Sorting the names keeps assertions independent of the order the directory listing returns.
QStringList namesOf(const QList<QUrl>& urls) {
    QStringList names;
    for (const QUrl& url : urls) names << QFileInfo(url.toLocalFile()).fileName();
    names.sort();
    return names;
}

}  // namespace

class FileAuthLocalStorageTest : public ::testing::Test {
protected:
    alignetta::test::TemporaryDirectory temp;
    QString folder = temp.filePath("Alignetta/com.nimbleworx.Alignetta.AuthFlow.v21");
    FileAuthLocalStorage storage = FileAuthLocalStorage::inDirectory(folder);
};

TEST_F(FileAuthLocalStorageTest, KeysMapToFilesWithSlashesReplaced) {
    EXPECT_EQ(QFileInfo(storage.filePath("a/b/c")).fileName(), "a_b_c.bin");
    // "a/b" and "a_b" both map to a_b.bin, so the second store overwrites the first; the collision
    // is part of the mapping rule being pinned here.
    storage.store("a/b", "first");
    storage.store("a_b", "second");
    EXPECT_EQ(storage.retrieve("a/b"), QByteArray("second"));
    EXPECT_EQ(namesOf(storage.storedFileURLs()), QStringList({"a_b.bin"}));
}

TEST_F(FileAuthLocalStorageTest, FirstStoreCreatesOwnerOnlyFolderAndFile) {
    // With a zero mask nothing is filtered out, so the 0700 and 0600 checked below must come from
    // permissions the storage sets itself; the old mask is restored right after the store.
    const mode_t previous = ::umask(0);  // the process default would give everybody access
    storage.store("sb-auth-token", "{\"access_token\":\"secret\"}");
    ::umask(previous);
    EXPECT_TRUE(QFileInfo(temp.filePath("Alignetta")).isDir());
    EXPECT_EQ(modeOf(folder), 0700);
    EXPECT_EQ(modeOf(storage.filePath("sb-auth-token")), 0600);
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(FileAuthLocalStorageTest, StoringAgainReplacesTheFile) {
    storage.store("k", "one");
    // A longer second value shows the file is fully replaced, and the check below shows the
    // replacement keeps mode 0600.
    storage.store("k", "a longer second value");
    EXPECT_EQ(storage.retrieve("k"), QByteArray("a longer second value"));
    EXPECT_EQ(modeOf(storage.filePath("k")), 0600);
}

TEST_F(FileAuthLocalStorageTest, MissingKeysAndFoldersAreNotErrors) {
    EXPECT_FALSE(storage.retrieve("never").has_value());
    EXPECT_NO_THROW(storage.remove("never"));
    EXPECT_TRUE(storage.storedFileURLs().isEmpty());
    storage.store("k", "v");
    storage.remove("k");
    EXPECT_FALSE(storage.retrieve("k").has_value());
}

TEST_F(FileAuthLocalStorageTest, ListingKeepsOnlyBinExtension) {
    QDir().mkpath(folder);
    // Only an exact lower-case ".bin" suffix counts: "x.BIN" and a file named "bin" are skipped,
    // while the hidden ".x.bin" is listed.
    for (const char* name : {"x.json", "x.BIN", "bin", ".x.bin", "y.bin"}) {
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(namesOf(storage.storedFileURLs()), QStringList({".x.bin", "y.bin"}));
}

TEST_F(FileAuthLocalStorageTest, FolderPathThatIsAFileFails) {
    // A regular file sitting where the storage folder belongs makes both storing and listing
    // throw.
    QDir().mkpath(temp.filePath("Alignetta"));
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(storage.store("k", "v"), FileStorageError);
    EXPECT_THROW(storage.storedFileURLs(), FileStorageError);
}

TEST_F(FileAuthLocalStorageTest, UnreadableFileFails) {
    storage.store("k", "v");
    // Permission checks do not apply to root, so the test skips there; the store above still runs
    // first so the file exists.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    QFile::setPermissions(storage.filePath("k"), QFileDevice::WriteOwner);
    EXPECT_THROW(storage.retrieve("k"), FileStorageError);
}

// Without an explicit directory, the given identifier becomes a folder under an "Alignetta"
// application folder.
TEST(FileAuthLocalStorageNamespaceTest, FolderIsInsideTheApplicationFolder) {
    const FileAuthLocalStorage storage("com.nimbleworx.Alignetta.AuthFlow.v21");
    EXPECT_TRUE(storage.directoryPath().endsWith("/Alignetta/com.nimbleworx.Alignetta.AuthFlow.v21"));
}
