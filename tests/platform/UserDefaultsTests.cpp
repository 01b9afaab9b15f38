#include "platform/UserDefaults.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

using alignetta::UserDefaults;

class UserDefaultsTest : public ::testing::Test {
protected:
    alignetta::test::TemporaryDirectory dir;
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
    const QByteArray data("\x00\x01{\"a\":1}", 9);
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
    EXPECT_FALSE(reopened.optionalBool("text").has_value());
    EXPECT_EQ(reopened.string("path/like\\key"), QString("@ByteArray(x)"));
    EXPECT_EQ(reopened.data("data"), data);
    EXPECT_FALSE(reopened.string("data").has_value());
    EXPECT_TRUE(reopened.boolValue("flag"));
    EXPECT_FALSE(reopened.boolValue("missing"));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(reopened.stringArray(QString("list%1").arg(i)), lists[i]) << i;
    EXPECT_FALSE(reopened.stringArray("text").has_value());
}

TEST_F(UserDefaultsTest, RegisteredDefaultsApplyUntilWritten) {
    UserDefaults defaults(file);
    defaults.registerDefaults({{"AppleShowScrollBars", "Always"}});
    EXPECT_EQ(defaults.string("AppleShowScrollBars"), QString("Always"));
    EXPECT_FALSE(defaults.contains("AppleShowScrollBars"));
    defaults.setString("AppleShowScrollBars", "Automatic");
    EXPECT_EQ(defaults.string("AppleShowScrollBars"), QString("Automatic"));
}
