#pragma once

#include "platform/Scheduler.h"
#include "platform/WorkItem.h"

#include <chrono>
#include <functional>
#include <memory>

namespace alignetta {

// The Qt main thread's event loop as a queue. Work always runs on a later turn
// of the loop, also when posted from the main thread itself, in posting order.
// Needs a QCoreApplication; without one the work is dropped with a warning.
class MainQueue {
public:
    MainQueue() = delete;

    static void async(std::function<void()> fn);
    static WorkItemPtr asyncAfter(std::chrono::milliseconds delay, std::function<void()> fn);
    static bool isMainThread();

    // A Scheduler that runs its work on the main thread.
    static std::shared_ptr<Scheduler> scheduler();
};

}  // namespace alignetta
