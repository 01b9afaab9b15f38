// The exit watchdog in a child process (a death test): once armed, a process
// that does not end by itself leaves with the watchdog's status; the first
// arming holds.

#include "app/ExitWatchdog.h"

#include <gtest/gtest.h>

#include <thread>

using namespace alignetta;
using namespace std::chrono_literals;

namespace {

void hangAfterArming(std::chrono::milliseconds first, int firstStatus, std::chrono::milliseconds second, int secondStatus) {
    ExitWatchdog::arm(first, firstStatus);
    ExitWatchdog::arm(second, secondStatus);
    std::this_thread::sleep_for(30s);
}

}  // namespace

TEST(ExitWatchdogDeathTest, AStuckEndingLeavesWithTheFirstArmingsStatus) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(hangAfterArming(200ms, 3, 50ms, 4), ::testing::ExitedWithCode(3), "did not end in time");
}
