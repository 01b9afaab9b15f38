#include "app/DisplayLossGuard.h"

#include "app/ExitWatchdog.h"
#include "app/X11Support.h"

#include <QString>

#include <cstdio>
#include <thread>
#include <unistd.h>

namespace alignetta {

namespace {
// How Qt 6's xcb platform (both its event processing and its Xlib I/O error
// handler) begins the warning it logs just before it calls exit().
constexpr char qtConnectionBrokeMessage[] = "The X11 connection broke";

// Read by the handler on the main thread only, where the guard is built and
// destroyed too; other threads only forward their messages.
xcb_connection_t* watchedConnection = nullptr;
std::thread::id mainThread;
std::function<void()> endCleanlyHook;
QtMessageHandler previousHandler = nullptr;
}  // namespace

DisplayLossGuard::DisplayLossGuard(std::function<void()> endCleanly) {
    mainThread = std::this_thread::get_id();
    watchedConnection = x11::connection();
    endCleanlyHook = std::move(endCleanly);
    previousHandler = qInstallMessageHandler(&DisplayLossGuard::handleMessage);
}

DisplayLossGuard::~DisplayLossGuard() {
    qInstallMessageHandler(previousHandler);
    watchedConnection = nullptr;
    endCleanlyHook = {};
}

void DisplayLossGuard::handleMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (previousHandler) previousHandler(type, context, message);
    if (std::this_thread::get_id() != mainThread || !watchedConnection) return;
    // Only Qt's own last words: they come from its event processing (or its
    // Xlib error handler) right before it exits, never from the middle of
    // our code, where ending the session would re-enter what is running.
    if (!message.startsWith(QLatin1String(qtConnectionBrokeMessage))) return;
    if (xcb_connection_has_error(watchedConnection) == 0) return;
    // Messages logged from here on bypass this handler (Qt writes them to
    // standard error itself), and the process never returns to Qt's exit().
    std::fputs("The display connection is gone: Alignetta is ending\n", stderr);
    ExitWatchdog::arm(ExitWatchdog::defaultTimeout, displayLostStatus);
    if (endCleanlyHook) endCleanlyHook();
    std::fflush(nullptr);
    ::_exit(displayLostStatus);
}

}  // namespace alignetta
