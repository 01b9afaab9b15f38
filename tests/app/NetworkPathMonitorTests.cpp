/*
 * Checks that NetworkPathMonitor calls its callback once for every Online report and never for
 * Unknown, Disconnected, Local or Site. It also checks that start() either reports the current
 * reachability once or, on a machine with no reachability backend, leaves the monitor off.
 */
#include "app/NetworkPathMonitor.h"

#include <gtest/gtest.h>

using namespace alignetta;
using Reachability = QNetworkInformation::Reachability;

TEST(NetworkPathMonitor, OnlyAUsablePathAsksForWorkEachTimeItIsReported) {
    int requests = 0;
    NetworkPathMonitor monitor([&] { ++requests; });
    // Each pair is a report and the request count expected after it; two Online reports in a row
    // give two requests, so repeated reports are not filtered out.
    const std::vector<std::pair<Reachability, int>> reports = {
        {Reachability::Unknown, 0},  {Reachability::Disconnected, 0}, {Reachability::Local, 0},
        {Reachability::Site, 0},     {Reachability::Online, 1},       {Reachability::Online, 2},
        {Reachability::Disconnected, 2}, {Reachability::Online, 3},
    };
    for (const auto& [reachability, expected] : reports) {
        monitor.handlePathUpdate(reachability);
        EXPECT_EQ(requests, expected) << int(reachability);
    }
}

TEST(NetworkPathMonitor, StartingReportsTheCurrentPathOnceOrStaysOffWithoutABackend) {
    int requests = 0;
    NetworkPathMonitor monitor([&] { ++requests; });
    if (!monitor.start()) {
        // No reachability backend on this machine: off, and nothing asked.
        EXPECT_FALSE(monitor.isRunning());
        EXPECT_EQ(requests, 0);
        return;
    }
    EXPECT_TRUE(monitor.isRunning());
    const Reachability current = QNetworkInformation::instance()->reachability();
    EXPECT_EQ(requests, NetworkPathMonitor::isSatisfied(current) ? 1 : 0);
    // A change after cancel() reaches nobody.
    monitor.cancel();
    // The signal is emitted by hand, so the check does not depend on the machine's network
    // actually changing.
    emit QNetworkInformation::instance()->reachabilityChanged(Reachability::Online);
    EXPECT_EQ(requests, NetworkPathMonitor::isSatisfied(current) ? 1 : 0);
    EXPECT_TRUE(monitor.start());  // once more, after a cancel
}
