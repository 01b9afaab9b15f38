/*
 * Tests the XDG autostart login item. quotedExecArgument turns an executable path into the Exec
 * value of a desktop entry. XdgAutostartLoginItem writes, reads and removes alignetta.desktop in
 * the autostart directory it was given. Each fixture test gets a fresh TemporaryDirectory whose
 * config/autostart subfolder does not exist beforehand, so registerItem must manage without it.
 * Status reads only the main [Desktop Entry] group, where Hidden=true or
 * X-GNOME-Autostart-enabled=false means disabled.
 */
#include "appstate/LoginItem.h"

#include "support/TemporaryDirectory.h"

#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace alignetta;

namespace {

// Expected values are the raw Exec text, which always wraps the path in double quotes. A % is
// doubled. A path holding a newline has no valid form, so the result is nullopt. A single
// backslash in the path ends up as four, through the two escapings explained below.
TEST(LoginItemExec, QuotesAndEscapesAsDesktopEntriesRequire) {
    struct Case {
        const char* path;
        std::optional<QString> expected;
    };
    const std::vector<Case> cases = {
        {"/usr/bin/alignetta", R"("/usr/bin/alignetta")"},
        {"/home/a b/alignetta", R"("/home/a b/alignetta")"},
        // Quoting escapes " ` $ \ with a backslash; the string escaping of the
        // file then doubles every backslash.
        {R"(/x/"q"/a)", R"("/x/\\"q\\"/a")"},
        {"/x/`cmd`/$HOME", R"("/x/\\`cmd\\`/\\$HOME")"},
        {R"(/x/back\slash)", R"("/x/back\\\\slash")"},
        {"/x/100%/a", R"("/x/100%%/a")"},
        {"/x/new\nline", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(XdgAutostartLoginItem::quotedExecArgument(QString::fromUtf8(c.path)), c.expected) << c.path;
}

class LoginItemTest : public ::testing::Test {
protected:
    // Creates the folder first, since no registerItem has run yet. Truncating makes each case
    // replace the previous content, so cases stay independent.
    void writeEntry(const QByteArray& content) {
        QDir().mkpath(autostart());
        QFile file(item.entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    QString autostart() const { return dir.filePath("config/autostart"); }

    test::TemporaryDirectory dir;
    // Declared after dir because members are built in declaration order, and autostart() reads
    // dir. The space in the path tests quoting in the written Exec line.
    XdgAutostartLoginItem item{"/opt/Alignetta build/alignetta", autostart()};
};

// Unregistering a second time still succeeds, because a missing entry counts as already removed.
TEST_F(LoginItemTest, RegisterWritesAnEnabledEntryAndUnregisterRemovesIt) {
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.entryPath(), autostart() + "/alignetta.desktop");
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
    QFile file(item.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(content.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(content.contains("\nExec=\"/opt/Alignetta build/alignetta\"\n")) << content.toStdString();
    EXPECT_TRUE(content.contains("\nType=Application\n"));

    ASSERT_TRUE(item.unregisterItem());
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    EXPECT_EQ(item.status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(item.unregisterItem());  // nothing to remove
}

// Spaces around = are accepted and a commented line is ignored. Hidden=true under a later [Desktop
// Action] group does not count, since only the main group is read.
TEST_F(LoginItemTest, StatusReadsTheSwitchesOfTheMainGroupOnly) {
    struct Case {
        const char* content;
        LoginItemStatus expected;
    };
    const std::vector<Case> cases = {
        {"[Desktop Entry]\nExec=x\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nHidden=true\n", LoginItemStatus::disabled},
        {"[Desktop Entry]\nHidden = true\n", LoginItemStatus::disabled},
        {"[Desktop Entry]\nHidden=false\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", LoginItemStatus::disabled},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=true\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\nExec=x\n[Desktop Action a]\nHidden=true\n", LoginItemStatus::enabled},
        {"[Desktop Entry]\n# Hidden=true\n", LoginItemStatus::enabled},
    };
    for (const Case& c : cases) {
        writeEntry(c.content);
        EXPECT_EQ(item.status(), c.expected) << c.content;
    }
}

// Registering overwrites a disabled entry instead of keeping it, so status becomes enabled.
TEST_F(LoginItemTest, RegisterReplacesADisabledEntry) {
    writeEntry("[Desktop Entry]\nHidden=true\n");
    ASSERT_TRUE(item.registerItem());
    EXPECT_EQ(item.status(), LoginItemStatus::enabled);
}

// A relative path and a path holding a newline both make registerItem fail. The refused item
// writes no file, so its status stays notRegistered.
TEST_F(LoginItemTest, APathNoExecLineCanCarryIsRefused) {
    XdgAutostartLoginItem relative("alignetta", autostart());
    EXPECT_FALSE(relative.registerItem());
    XdgAutostartLoginItem control("/x/new\nline", autostart());
    EXPECT_FALSE(control.registerItem());
    EXPECT_EQ(control.status(), LoginItemStatus::notRegistered);
}

}  // namespace
