/*
 * Tests of log masking and private directories: privateValue hides a value completely, while
 * maskHash gives a prefixed token that is the same for equal inputs within a process and differs
 * between inputs. ensurePrivateDirectory creates a nested path with owner-only access.
 */
#include "platform/Log.h"
#include "platform/Paths.h"

#include "support/TemporaryDirectory.h"

#include <QFileInfo>
#include <gtest/gtest.h>

namespace logging = alignetta::logging;

TEST(Log, PrivateValuesNeverAppearInClear) {
    const QString secret = "person@example.com";
    EXPECT_EQ(logging::privateValue(secret), "<private>");
    const QString hashed = logging::maskHash(secret);
    EXPECT_FALSE(hashed.contains("person"));
    EXPECT_TRUE(hashed.startsWith("<mask.hash: '"));
    EXPECT_EQ(hashed, logging::maskHash(secret)) << "stable within a process";
    EXPECT_NE(hashed, logging::maskHash("other@example.com"));
}

TEST(Paths, PrivateDirectoryIsOwnerOnly) {
    alignetta::test::TemporaryDirectory dir;
    const QString path = dir.filePath("a/b/Alignetta");
    ASSERT_TRUE(alignetta::paths::ensurePrivateDirectory(path));
    const auto permissions = QFileInfo(path).permissions();
    EXPECT_TRUE(permissions & QFileDevice::WriteOwner);
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther));
    // The temporary directory path is expected to come without a trailing slash.
    EXPECT_FALSE(alignetta::paths::temporaryDirectory().endsWith('/'));
}
