/*
 * Schedules history compaction: the launch run and each later run on a new calendar day execute on
 * the global thread pool, and each result comes back to the main thread, which clears the running
 * flag and calls afterCompaction. The running flag and the last-run day are touched only on the
 * main thread, so a day check during a run does nothing.
 */
#include "app/CompactionScheduler.h"

#include "appstate/LaunchProfiler.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QPointer>
#include <QThreadPool>

#include <exception>

namespace alignetta {

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcCompaction, "Launch")
}  // namespace

CompactionScheduler::CompactionScheduler(Hooks hooks, QObject* parent) : QObject(parent), hooks_(std::move(hooks)) {
    // An hourly check is enough because checkDay compares wall-clock dates, so the first check
    // after midnight or after a long gap triggers the run.
    dayCheck_.setInterval(std::chrono::hours(1));
    connect(&dayCheck_, &QTimer::timeout, this, &CompactionScheduler::checkDay);
}

CompactionScheduler::~CompactionScheduler() = default;

QDateTime CompactionScheduler::cutoff(const QDateTime& now) { return now.date().startOfDay(); }

void CompactionScheduler::start() {
    dayCheck_.start();
    run(true);
}

void CompactionScheduler::watchWakes(const SystemSleepMonitor& monitor) {
    QPointer<CompactionScheduler> self(this);
    wakeSubscription_ = monitor.transitions().subscribe([self](const SleepTransition& transition) {
        // Only wakes count; hopping to the main queue keeps checkDay and its state on the main
        // thread and skips it once the scheduler is gone.
        if (transition.kind != SleepTransition::Kind::didWake) return;
        MainQueue::async([self] {
            if (self) self->checkDay();
        });
    });
}

void CompactionScheduler::checkDay() {
    if (running_ || hooks_.now().date() == lastRunDay_) return;
    run(false);
}

void CompactionScheduler::run(bool isLaunch) {
    running_ = true;
    const QDateTime now = hooks_.now();
    // The day is recorded before the worker starts, so a compaction that throws is not retried
    // until the date changes.
    lastRunDay_ = now.date();
    const QDateTime before = cutoff(now);
    QPointer<CompactionScheduler> self(this);
    // The worker gets copies of the hook and the cut-off; it touches the scheduler only through
    // the QPointer, and only on the main queue.
    auto compact = hooks_.compact;
    QThreadPool::globalInstance()->start([self, compact, before, isLaunch] {
        const double start = launchClockSeconds();
        try {
            compact(before);
        } catch (const std::exception&) {
            // A failed compaction is retried on a later day; the sync request still follows.
        }
        if (isLaunch) {
            const double duration = launchClockSeconds() - start;
            qCInfo(lcCompaction).noquote()
                << QStringLiteral("Launch deferred compaction finished in %1s").arg(formatLaunchSeconds(duration));
            LaunchProfiler::record(QStringLiteral("Launch deferred compaction finished"), duration);
        }
        MainQueue::async([self] {
            if (!self) return;
            self->running_ = false;
            if (self->hooks_.afterCompaction) self->hooks_.afterCompaction();
        });
    });
}

}  // namespace alignetta
