/*
 * Posts work to the Qt application's event loop, optionally after a delay. Delayed work is wrapped
 * in a shared WorkItem whose cancellation is checked before the timer starts, and the Scheduler
 * adapter forwards to asyncAfter.
 */
#include "platform/MainQueue.h"

#include "platform/Log.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

ALIGNETTA_LOGGING_CATEGORY(lcMainQueue, "MainQueue")

namespace alignetta {

namespace {

class MainScheduler final : public Scheduler {
public:
    WorkItemPtr schedule(std::chrono::milliseconds delay, std::function<void()> fn) override {
        return MainQueue::asyncAfter(delay, std::move(fn));
    }
};

}  // namespace

void MainQueue::async(std::function<void()> fn) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        qCWarning(lcMainQueue) << "no application object; work dropped";
        return;
    }
    // A queued invocation goes through the event loop even on the main thread, so fn never runs
    // inside this call.
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

WorkItemPtr MainQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
    auto item = std::make_shared<WorkItem>(std::move(fn));
    // A negative delay is clamped to zero, so the timer fires on the next timer turn.
    const auto delayMs = std::max(delay, std::chrono::milliseconds(0));
    auto start = [item, delayMs] {
        // Work cancelled before its timer would start never starts one.
        if (item->isCancelled()) return;
        QTimer::singleShot(delayMs, Qt::PreciseTimer, QCoreApplication::instance(), [item] { item->perform(); });
    };
    // A timer has to be started on the main thread; from elsewhere it is
    // started by a posted call, and the wait counts from then.
    if (isMainThread()) {
        start();
    } else {
        async(std::move(start));
    }
    return item;
}

bool MainQueue::isMainThread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

std::shared_ptr<Scheduler> MainQueue::scheduler() {
    // One shared adapter serves the whole process; it holds no state.
    static const auto instance = std::make_shared<MainScheduler>();
    return instance;
}

}  // namespace alignetta
