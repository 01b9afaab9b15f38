/*
 * Tests UserDefaults, a key-value store saved to a settings file. An absent key differs from a
 * blank one, and typed values keep their type through a new instance on the same file. Registered
 * defaults show until a value is written. The file and any folder it creates are owner-only. Each
 * test gets its own temporary directory from the fixture.
 */
#include "platform/UserDefaults.h"

#include "support/TemporaryDirectory.h"

#include <QFile>

#include <gtest/gtest.h>

using alignetta::UserDefaults;

class UserDefaultsTest : public ::testing::Test {
protected:
    alignetta::test::TemporaryDirectory dir;
    // Initialized after dir, in declaration order, so the temporary directory exists when its path
    // is taken.
    QString file = dir.filePath("Alignetta.conf");
};

TEST_F(UserDefaultsTest, AbsentAndBlankAreDifferent) {
    UserDefaults defaults(file);
    EXPECT_FALSE(defaults.string("Alignetta.DeviceID").has_value());
    defaults.setString("Alignetta.DeviceID", "");
    ASSERT_TRUE(defaults.string("Alignetta.DeviceID").has_value());
    EXPECT_EQ(*defaults.string("Alignetta.DeviceID"), "");
    defaults.remove("Alignetta.DeviceID");
    EXPECT_FALSE(defaults.string("Alignetta.DeviceID").has_value());
}

TEST_F(UserDefaultsTest, TypedValuesSurviveANewInstance) {
    // Nine bytes with a leading zero byte, so the data cannot pass through as a C string.
    const QByteArray data("\x00\x01{\"a\":1}", 9);
    // An empty list, a single item, and items with commas, spaces, slashes and text shaped like a
    // QSettings @ marker.
    const QStringList lists[] = {{}, {"one"}, {"a,b", "c d", "/slash\\", "@Invalid()"}};
    {
        UserDefaults defaults(file);
        defaults.setString("text", "true");  // a string that looks like a bool stays a string
        defaults.setString("path/like\\key", "@ByteArray(x)");
        defaults.setData("data", data);
        defaults.setBool("flag", true);
        for (int i = 0; i < 3; ++i) defaults.setStringArray(QString("list%1").arg(i), lists[i]);
    }
    UserDefaults reopened(file);
    EXPECT_EQ(reopened.string("text"), QString("true"));
    // Types are not coerced: "true" saved as a string is not a bool, data is not a string, and a
    // string is not a list.
    EXPECT_FALSE(reopened.optionalBool("text").has_value());
    EXPECT_EQ(reopened.string("path/like\\key"), QString("@ByteArray(x)"));
    EXPECT_EQ(reopened.data("data"), data);
    EXPECT_FALSE(reopened.string("data").has_value());
    EXPECT_TRUE(reopened.boolValue("flag"));
    // boolValue gives false for a key that was never written.
    EXPECT_FALSE(reopened.boolValue("missing"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reopened.stringArray(QString("list%1").arg(i)), lists[i]) << i;
    EXPECT_FALSE(reopened.stringArray("text").has_value());
}

TEST_F(UserDefaultsTest, RegisteredDefaultsApplyUntilWritten) {
    UserDefaults defaults(file);
    defaults.registerDefaults({{"AppleShowScrollBars", "Always"}});
    EXPECT_EQ(defaults.string("AppleShowScrollBars"), QString("Always"));
    // contains reports only written values, not registered defaults.
    EXPECT_FALSE(defaults.contains("AppleShowScrollBars"));
    defaults.setString("AppleShowScrollBars", "Automatic");
    EXPECT_EQ(defaults.string("AppleShowScrollBars"), QString("Automatic"));
}

// The file holds the saved sign-in, so nobody else may read it: a new file and
// its new folder are owner-only, an older readable file is tightened, and the
// rights survive the atomic rewrite of every save.
TEST_F(UserDefaultsTest, FileAndFolderAreOwnerOnly) {
    const auto ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const auto ownerOnlyFolder = ownerOnlyFile | QFileDevice::ExeOwner;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Neither config nor config/Alignetta exists yet; both come from UserDefaults.
    const QString nested = dir.filePath("config/Alignetta/Alignetta.conf");
    {
        UserDefaults defaults(nested);
        defaults.setString("AuthFlow.Email", "someone@example.com");
    }
    EXPECT_EQ(QFile::permissions(nested) & others, 0);
    EXPECT_TRUE((QFile::permissions(nested) & ownerOnlyFile) == ownerOnlyFile);
    EXPECT_EQ(QFile::permissions(dir.filePath("config/Alignetta")) & others, 0);
    EXPECT_TRUE((QFile::permissions(dir.filePath("config/Alignetta")) & ownerOnlyFolder) == ownerOnlyFolder);

    QFile older(file);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    // Written outside UserDefaults and then opened to group and others, this file stands for an
    // older one that opening must tighten.
    older.write("[General]\nkept=s:yes\n");
    older.close();
    ASSERT_TRUE(QFile::setPermissions(file, ownerOnlyFile | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    UserDefaults defaults(file);
    EXPECT_EQ(QFile::permissions(file) & others, 0);
    EXPECT_EQ(defaults.string("kept"), QString("yes"));
    // Saving rewrites the file, and the rewritten file must keep owner-only rights.
    defaults.setString("AuthFlow.UserID", "0b7c9c58-0000-4000-8000-000000000001");
    EXPECT_EQ(QFile::permissions(file) & others, 0);
}
