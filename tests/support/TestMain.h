#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace alignetta::test {

// Runs the Qt event loop until the condition holds or the time runs out.
// Returns whether the condition held. For tests that wait on the main queue.
inline bool processEventsUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace alignetta::test
