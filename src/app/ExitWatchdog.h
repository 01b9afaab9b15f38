#pragma once

#include <chrono>

namespace alignetta {

// Bounds how long ending the application may take. Once armed, a thread of
// its own leaves the process with _exit(status) when it is still running
// after the timeout: a teardown stuck on a camera, a lock or a server must
// not keep a dead app around for ever. Arming again changes nothing (the
// first deadline holds). Any thread.
class ExitWatchdog {
public:
    ExitWatchdog() = delete;

    static constexpr std::chrono::seconds defaultTimeout{10};
    // The status of a process the watchdog ended.
    static constexpr int expiredStatus = 1;

    static void arm(std::chrono::milliseconds timeout = defaultTimeout, int status = expiredStatus);
};

}  // namespace alignetta
