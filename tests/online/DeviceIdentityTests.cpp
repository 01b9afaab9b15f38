/*
 * Checks how the device identifier is resolved from user defaults. Stored text is returned
 * trimmed, and a new lower-case UUID is generated and stored only when the value is missing, blank
 * or not text. The process-wide identifier does not follow later changes to the defaults.
 */
#include "online/DeviceIdentity.h"

#include "platform/UserDefaults.h"
#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

using namespace alignetta;

namespace {

TEST(DeviceIdentity, ResolvesTheStoredTextOrCreatesALowerCaseUuid) {
    test::TemporaryDirectory folder;
    UserDefaults defaults(folder.filePath("defaults.conf"));

    // A fresh defaults file has no key, so an identifier is created and written back; resolving
    // again must return that same text rather than a new one.
    const QString created = DeviceIdentity::resolveDeviceID(defaults);
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$").match(created).hasMatch());
    EXPECT_EQ(defaults.string(DeviceIdentity::key), created);
    EXPECT_EQ(DeviceIdentity::resolveDeviceID(defaults), created);

    // Surrounding whitespace is trimmed from the returned value, but the stored value is not
    // rewritten.
    defaults.setString(DeviceIdentity::key, "  AbCdE\n");
    EXPECT_EQ(DeviceIdentity::resolveDeviceID(defaults), "AbCdE");
    EXPECT_EQ(defaults.string(DeviceIdentity::key), "  AbCdE\n");  // not rewritten

    // Whitespace-only text trims to empty and counts as missing, so a new 36-character identifier
    // replaces it.
    defaults.setString(DeviceIdentity::key, " \t ");
    const QString replaced = DeviceIdentity::resolveDeviceID(defaults);
    EXPECT_EQ(replaced.size(), 36);
    EXPECT_EQ(defaults.string(DeviceIdentity::key), replaced);

    // A value that is not text counts as none.
    defaults.setData(DeviceIdentity::key, QByteArray("\x01\x02"));
    const QString fromData = DeviceIdentity::resolveDeviceID(defaults);
    EXPECT_EQ(fromData.size(), 36);
    EXPECT_NE(fromData, replaced);
    EXPECT_EQ(defaults.string(DeviceIdentity::key), fromData);
}

// current() keeps its first value for the rest of the process, even after the standard defaults
// are changed.
TEST(DeviceIdentity, CurrentIsFixedForTheProcess) {
    const QString first = DeviceIdentity::current();
    UserDefaults::standard().setString(DeviceIdentity::key, "changed-while-running");
    EXPECT_EQ(DeviceIdentity::current(), first);
}

}  // namespace
