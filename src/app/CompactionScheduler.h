#pragma once

#include "platform/Cancellable.h"
#include "platform/SystemSleepMonitor.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

namespace alignetta {

// Folds the local history's old samples into hourly rows: once at launch and
// then once per calendar day, always off the main thread. A plain 24-hour
// timer stops counting while the machine sleeps, so the day is checked
// against the wall clock every hour and on every wake instead; a laptop that
// sleeps every night still compacts daily. After each run (failed or not)
// `afterCompaction` is called on the main thread -- the application asks for
// a history sync there.
class CompactionScheduler : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Compacts the store before the cut-off; may throw. Runs on a worker thread.
        std::function<void(const QDateTime& cutoff)> compact;
        // Main thread, after every compaction.
        std::function<void()> afterCompaction;
        // The wall clock; tests pass their own.
        std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    };

    explicit CompactionScheduler(Hooks hooks, QObject* parent = nullptr);
    ~CompactionScheduler() override;

    // Starts the launch compaction (logged and recorded as a launch metric)
    // and the hourly day check.
    void start();
    // Also compacts wherever the machine wakes.
    void watchWakes(const SystemSleepMonitor& monitor);
    // Compacts when the calendar day changed since the last run and none is running.
    void checkDay();

    // The cut-off of a run at `now`: the start of that day in local time.
    static QDateTime cutoff(const QDateTime& now);

private:
    void run(bool isLaunch);

    Hooks hooks_;
    QTimer dayCheck_;
    QDate lastRunDay_;
    bool running_ = false;
    Cancellable wakeSubscription_;
};

}  // namespace alignetta
