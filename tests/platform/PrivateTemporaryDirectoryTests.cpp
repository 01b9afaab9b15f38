/*
 * Tests that paths::privateTemporaryDirectory puts its folder under XDG_RUNTIME_DIR, makes it
 * owner-only and keeps an existing owner-only folder. It also checks that an empty path comes back
 * when the name is a symbolic link or a folder others may enter. Each case swaps XDG_RUNTIME_DIR
 * through RuntimeFolder, so only a temporary folder is touched.
 */
#include "platform/Paths.h"

#include "support/TemporaryDirectory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace alignetta;

namespace {

// Points XDG_RUNTIME_DIR at a folder of the test while alive.
class RuntimeFolder {
public:
    // The old value is captured in the initializer list, before the body overwrites the variable;
    // dir_ is declared before previous_, so it already exists when its path is read.
    RuntimeFolder() : previous_(qgetenv("XDG_RUNTIME_DIR")) { qputenv("XDG_RUNTIME_DIR", dir_.path().toLocal8Bit()); }
    // Restores the value captured at construction, so later tests see the runtime folder they
    // started with.
    ~RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", previous_); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    test::TemporaryDirectory dir_;
    QByteArray previous_;
};

}  // namespace

TEST(PrivateTemporaryDirectory, IsMadeOwnerOnlyInTheRuntimeFolder) {
    RuntimeFolder runtime;
    const QString path = paths::privateTemporaryDirectory();
    EXPECT_EQ(path, runtime.filePath("Alignetta"));
    EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, 0) << "nobody but the owner may enter";
    EXPECT_EQ(paths::privateTemporaryDirectory(), path) << "an existing folder of ours is kept";
}

TEST(PrivateTemporaryDirectory, RefusesAPlantedLinkOrAnOpenFolder) {
    {
        RuntimeFolder runtime;
        QDir().mkdir(runtime.filePath("elsewhere"));
        // A symbolic link named like the private folder and pointing elsewhere must be refused,
        // not followed.
        QFile::link(runtime.filePath("elsewhere"), runtime.filePath("Alignetta"));
        EXPECT_TRUE(paths::privateTemporaryDirectory().isEmpty());
    }
    {
        RuntimeFolder runtime;
        QDir().mkdir(runtime.filePath("Alignetta"));
        // Owner rights plus read and enter for others: an existing folder open to others is
        // refused rather than reused.
        QFile::setPermissions(runtime.filePath("Alignetta"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                                                 QFileDevice::ExeOther);
        EXPECT_TRUE(paths::privateTemporaryDirectory().isEmpty());
    }
}
