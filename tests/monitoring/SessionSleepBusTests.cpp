// Sleep and wake through logind's D-Bus interface, on a private bus with a
// fake logind: the delay inhibitor is taken while awake, handed over at
// sleep, released once the camera has paused, and taken again after wake.
#include "FakeLogind.h"
#include "SessionFixture.h"
#include "support/LogCapture.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::test;
using Kind = SessionState::Kind;

// A real LogindSleepMonitor on a private bus, with a fake logind: the monitor takes a sleep delay
// inhibitor once it is up, pauses on PrepareForSleep(true), releases the inhibitor only after the
// camera settles, resumes on PrepareForSleep(false), and takes a new inhibitor.
TEST(SessionSleepOverDBus, SleepPausesReleasesTheInhibitorAndWakeResumes) {
    PrivateBus bus;
    // An empty address means the private dbus-daemon did not start.
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    FakeLogind logind(bus.connect(QStringLiteral("fake-logind")));
    ASSERT_TRUE(logind.isRegistered());

    SessionFixture f;
    auto monitor = std::make_shared<LogindSleepMonitor>(bus.connect(QStringLiteral("alignetta")));
    ASSERT_TRUE(monitor->isConnected());
    f.realSleepMonitor = monitor;
    f.make();

    // The inhibitor arrives asynchronously, so the event loop is run until the predicate holds.
    ASSERT_TRUE(processEventsUntil([&] { return monitor->holdsInhibitor(); }));
    ASSERT_EQ(logind.inhibitCalls.size(), 1);
    EXPECT_TRUE(logind.inhibitCalls[0].startsWith(QStringLiteral("sleep|Alignetta|")));
    EXPECT_TRUE(logind.inhibitCalls[0].endsWith(QStringLiteral("|delay")));

    f.start();
    logind.sendPrepareForSleep(true);
    ASSERT_TRUE(processEventsUntil([&] { return f.state() == Kind::paused; }));
    EXPECT_TRUE(f.service->pausedBySleep());
    EXPECT_FALSE(monitor->holdsInhibitor());
    // The system waits until the camera has really paused.
    processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(logind.releasedCount, 0);
    f.camera->settle();
    EXPECT_TRUE(processEventsUntil([&] { return logind.releasedCount == 1; }));

    logind.sendPrepareForSleep(false);
    ASSERT_TRUE(processEventsUntil([&] { return f.state() == Kind::active; }));
    EXPECT_EQ(f.resumedNoticeCount, 1);
    EXPECT_TRUE(processEventsUntil([&] { return monitor->holdsInhibitor(); }));
    EXPECT_EQ(logind.inhibitCalls.size(), 2);
    // Two Inhibit calls but one held inhibitor, so the first one was released.
    EXPECT_EQ(logind.heldCount(), 1);

    // Teardown order: the session is stopped, the service dropped, then the fixture's reference to
    // the monitor, and last the local one.
    f.service->stopSession();
    f.service.reset();
    f.realSleepMonitor.reset();
    monitor.reset();  // closes the inhibitor
    EXPECT_TRUE(processEventsUntil([&] { return logind.heldCount() == 0; }));
}

// On a connection name that was never opened, the monitor is not connected, holds no inhibitor and
// writes exactly one line to the Sleep log.
TEST(SessionSleepOverDBus, WithoutABusSleepIsNotFollowed) {
    LogCapture log(QStringLiteral("Sleep"));
    LogindSleepMonitor monitor(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_FALSE(monitor.isConnected());
    EXPECT_FALSE(monitor.holdsInhibitor());
    EXPECT_EQ(log.lines().size(), 1u);
}

// On a bus without logind, the monitor still connects and follows the signal; it logs
// asynchronously but never gets an inhibitor.
TEST(SessionSleepOverDBus, WithoutLogindTheSignalIsStillFollowedWithoutAnInhibitor) {
    PrivateBus bus;
    ASSERT_FALSE(bus.address().isEmpty());
    LogCapture log(QStringLiteral("Sleep"));
    LogindSleepMonitor monitor(bus.connect(QStringLiteral("alignetta-alone")));
    EXPECT_TRUE(monitor.isConnected());
    EXPECT_TRUE(processEventsUntil([&] { return !log.lines().empty(); }));
    EXPECT_FALSE(monitor.holdsInhibitor());
}
