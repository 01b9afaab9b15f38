/*
 * Tests PortalColorScheme: first the conversion of raw portal setting values into ColorScheme,
 * then how it behaves on private D-Bus sessions with no connection, with no portal, and with a
 * fake settings portal. Each bus test skips itself when PrivateBus reports an empty address.
 * Replies and change signals arrive asynchronously, so the tests spin the event loop with
 * processEventsUntil instead of checking right away.
 */
#include "FakeSettingsPortal.h"
#include "platform/DesktopColorScheme.h"
#include "support/PrivateBus.h"
#include "support/TestMain.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

using namespace alignetta;
using alignetta::test::FakeSettingsPortal;
using alignetta::test::PrivateBus;

TEST(PortalColorScheme, PortalValues) {
    EXPECT_EQ(PortalColorScheme::fromPortalValue(QVariant(uint(1))), ColorScheme::dark);
    EXPECT_EQ(PortalColorScheme::fromPortalValue(QVariant(uint(2))), ColorScheme::light);
    EXPECT_EQ(PortalColorScheme::fromPortalValue(QVariant(uint(0))), ColorScheme::noPreference);
    EXPECT_EQ(PortalColorScheme::fromPortalValue(QVariant(uint(7))), ColorScheme::noPreference);
    // The mapping accepts only an unsigned integer, so a string holding the same digit still gives
    // no preference.
    EXPECT_EQ(PortalColorScheme::fromPortalValue(QVariant(QStringLiteral("1"))), ColorScheme::noPreference);
    EXPECT_EQ(PortalColorScheme::fromPortalValue(QVariant()), ColorScheme::noPreference);
    // The value is wrapped twice in QDBusVariant, and the test expects it to still map to dark.
    const QVariant wrapped = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1)))));
    EXPECT_EQ(PortalColorScheme::fromPortalValue(wrapped), ColorScheme::dark);
}

TEST(PortalColorScheme, WithoutABusThereIsNoPreference) {
    // The connection name was never opened. The single processEvents lets any queued callback run
    // before the check.
    PortalColorScheme scheme(QDBusConnection(QStringLiteral("no-such-connection")));
    QCoreApplication::processEvents();
    EXPECT_EQ(scheme.colorScheme(), ColorScheme::noPreference);
}

TEST(PortalColorScheme, ABusWithoutAPortalLeavesNoPreference) {
    PrivateBus bus;
    if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon missing";
    PortalColorScheme scheme(bus.connect(QStringLiteral("no-portal-reader")));
    int changes = 0;
    QObject::connect(&scheme, &DesktopColorScheme::colorSchemeChanged, [&] { ++changes; });
    // The predicate is never true, so this always waits the full 300 ms, which gives any late
    // reply or signal time to arrive.
    test::processEventsUntil([] { return false; }, 300);
    EXPECT_EQ(scheme.colorScheme(), ColorScheme::noPreference);
    EXPECT_EQ(changes, 0);
}

// Read at creation (ReadOne, else the older Read) and followed afterwards;
// changes of other settings are ignored.
TEST(PortalColorScheme, ReadsAndFollowsThePortal) {
    for (const bool hasReadOne : {true, false}) {
        SCOPED_TRACE(hasReadOne ? "ReadOne" : "Read only");
        PrivateBus bus;
        if (bus.address().isEmpty()) GTEST_SKIP() << "dbus-daemon missing";
        // The fake portal starts at value 1, which maps to dark. hasReadOne decides whether it
        // offers ReadOne or only Read.
        FakeSettingsPortal portal(bus.connect(QStringLiteral("portal")), 1, hasReadOne);
        ASSERT_TRUE(portal.registered);
        PortalColorScheme scheme(bus.connect(QStringLiteral("reader")));
        ASSERT_TRUE(test::processEventsUntil([&] { return scheme.colorScheme() == ColorScheme::dark; }, 5000));

        int changes = 0;
        QObject::connect(&scheme, &DesktopColorScheme::colorSchemeChanged, [&] { ++changes; });
        // The accent-color change is sent before the color-scheme change. If the reader reacted to
        // it, the count at the end would be 2 instead of 1.
        portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2);
        portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
        ASSERT_TRUE(test::processEventsUntil([&] { return scheme.colorScheme() == ColorScheme::light; }, 5000));
        EXPECT_EQ(changes, 1) << "other settings' changes are ignored";
        portal.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 0);
        ASSERT_TRUE(test::processEventsUntil([&] { return scheme.colorScheme() == ColorScheme::noPreference; }, 5000));

        // Another connection on the bus cannot pose as the portal.
        FakeSettingsPortal impostor(bus.connect(QStringLiteral("impostor")), 1, true);
        // The impostor claims dark. The scheme must keep noPreference, so only signals from the
        // registered portal are followed.
        impostor.change(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
        test::processEventsUntil([] { return false; }, 300);
        EXPECT_EQ(scheme.colorScheme(), ColorScheme::noPreference);
    }
}
