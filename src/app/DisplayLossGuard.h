#pragma once

#include <QtGlobal>

#include <functional>

namespace alignetta {

// Ends the application cleanly when its X display goes away (the X server
// exits or crashes, a desktop session ends without asking its clients to
// quit). Qt's X11 layer then logs "The X11 connection broke" and calls
// exit(), whose exit handlers and static destructors would run while the
// capture, analysis and store threads still work. That warning passes the
// message handler first: there, on the main thread, with the application's X
// connection in error, the guard runs `endCleanly` (the will-terminate steps)
// under the exit watchdog and leaves with _exit(displayLostStatus), so that
// nothing is destroyed under a running thread. Other messages pass through
// untouched.
//
// `endCleanly` must not run the event loop (Qt's next look at the broken
// connection exits at once). One guard at a time, built after the
// QApplication and gone before it; messages still reach the handler that was
// installed before.
class DisplayLossGuard {
public:
    static constexpr int displayLostStatus = 1;

    explicit DisplayLossGuard(std::function<void()> endCleanly);
    ~DisplayLossGuard();
    DisplayLossGuard(const DisplayLossGuard&) = delete;
    DisplayLossGuard& operator=(const DisplayLossGuard&) = delete;

private:
    static void handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);
};

}  // namespace alignetta
