#include "app/ExitWatchdog.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace alignetta {

namespace {
std::atomic<bool> armed{false};
}  // namespace

void ExitWatchdog::arm(std::chrono::milliseconds timeout, int status) {
    if (armed.exchange(true)) return;
    // Detached and touching nothing but the clock: it may outlive every
    // other object of the process, up to the moment the process ends.
    std::thread([timeout, status] {
        std::this_thread::sleep_for(timeout);
        static constexpr char message[] = "Alignetta did not end in time; leaving now\n";
        [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, message, sizeof message - 1);
        ::_exit(status);
    }).detach();
}

}  // namespace alignetta
