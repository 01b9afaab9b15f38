/*
 * Runs closures one at a time on a single worker thread per queue. Callers and the worker share a
 * State under one mutex. async() appends to the ready line, and asyncAfter() files work in a
 * time-ordered map that the worker moves into the line as each item falls due. A condition
 * variable wakes the worker after each change. A thread-local stack of queues lets isCurrent()
 * answer both on the worker and inside sync(), whose SyncScope parks the worker until the caller
 * is done.
 */
#include "platform/DispatchQueue.h"

#include "platform/Log.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <pthread.h>
#include <vector>

ALIGNETTA_LOGGING_CATEGORY(lcDispatch, "DispatchQueue")

namespace alignetta {

namespace {

// The queues the current thread runs as part of: its own worker's queue, and
// every queue whose sync() it is inside.
thread_local std::vector<const DispatchQueue::State*> currentQueues;

struct CurrentQueueScope {
    explicit CurrentQueueScope(const DispatchQueue::State* state) { currentQueues.push_back(state); }
    ~CurrentQueueScope() { currentQueues.pop_back(); }
};

}  // namespace

// Shared by the queue and its worker's lambda, so a detached worker keeps this state alive until
// it returns.
struct DispatchQueue::State {
    QString label;
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> ready;
    // Delayed work by (due time, submission order).
    std::map<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>, WorkItemPtr> delayed;
    std::uint64_t nextSequence = 0;
    bool stopping = false;

    void run() {
        CurrentQueueScope scope(this);
        std::unique_lock lock(mutex);
        for (;;) {
            const auto now = std::chrono::steady_clock::now();
            // Moves each due item behind the work already waiting; the map's first entry is always
            // the earliest due.
            while (!delayed.empty() && delayed.begin()->first.first <= now) {
                auto item = std::move(delayed.begin()->second);
                delayed.erase(delayed.begin());
                ready.push_back([item = std::move(item)] { item->perform(); });
            }
            if (!ready.empty()) {
                auto task = std::move(ready.front());
                ready.pop_front();
                // Runs the task unlocked so that the task itself, or any other thread, can submit
                // to this queue without blocking on the mutex.
                lock.unlock();
                perform(task);
                task = nullptr;  // release captures outside the lock
                lock.lock();
                continue;
            }
            // Reached only with the line empty, so all work accepted before destruction still runs
            // before the worker exits.
            if (stopping) return;
            if (delayed.empty()) {
                wake.wait(lock);
            } else {
                wake.wait_until(lock, delayed.begin()->first.first);
            }
        }
    }

    void perform(const std::function<void()>& task) {
        // An exception escaping the thread function would terminate the process, so each one is
        // logged and the worker goes on to the next item.
        try {
            task();
        } catch (const std::exception& error) {
            qCCritical(lcDispatch) << "work on" << label << "threw:" << error.what();
        } catch (...) {
            qCCritical(lcDispatch) << "work on" << label << "threw an unknown exception";
        }
    }

    // Returns false when the queue no longer takes work.
    bool enqueue(std::function<void()>& task) {
        {
            std::lock_guard lock(mutex);
            if (stopping) return false;
            ready.push_back(std::move(task));
        }
        wake.notify_one();
        return true;
    }
};

DispatchQueue::DispatchQueue(QString label) : label_(std::move(label)), state_(std::make_shared<State>()) {
    state_->label = label_;
    worker_ = std::thread([state = state_] {
        // Linux limits thread names to 15 bytes; the tail of a reverse-DNS
        // label is the telling part.
        const QByteArray name = state->label.toUtf8().right(15);
        pthread_setname_np(pthread_self(), name.constData());
        state->run();
    });
}

DispatchQueue::~DispatchQueue() {
    // Items not yet due are cancelled only after the lock is released, so cancel() never runs
    // while the queue's mutex is held.
    std::vector<WorkItemPtr> dropped;
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        const auto now = std::chrono::steady_clock::now();
        for (auto it = state_->delayed.begin(); it != state_->delayed.end();) {
            if (it->first.first <= now) {
                state_->ready.push_back([item = std::move(it->second)] { item->perform(); });
            } else {
                dropped.push_back(std::move(it->second));
            }
            it = state_->delayed.erase(it);
        }
    }
    state_->wake.notify_one();
    for (auto& item : dropped) item->cancel();
    dropped.clear();
    // When the destructor runs as part of this queue, joining could wait on itself. The detached
    // worker then drains the line and exits on its own, keeping State alive through its captured
    // pointer.
    if (isCurrent()) {
        worker_.detach();
    } else {
        worker_.join();
    }
}

void DispatchQueue::async(std::function<void()> fn) {
    state_->enqueue(fn);
}

WorkItemPtr DispatchQueue::asyncAfter(std::chrono::milliseconds delay, std::function<void()> fn) {
    auto item = std::make_shared<WorkItem>(std::move(fn));
    // A negative delay counts as zero: -50 ms makes the item due now, and it runs on the worker's
    // next pass.
    const auto due = std::chrono::steady_clock::now() + std::max(delay, std::chrono::milliseconds(0));
    bool accepted = false;
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->stopping) {
            state_->delayed.emplace(std::make_pair(due, state_->nextSequence++), item);
            accepted = true;
        }
    }
    if (accepted) {
        // Wakes the worker so it recomputes its deadline in case this item is now the earliest
        // due.
        state_->wake.notify_one();
    } else {
        item->cancel();
    }
    return item;
}

bool DispatchQueue::isCurrent() const {
    return std::find(currentQueues.begin(), currentQueues.end(), state_.get()) != currentQueues.end();
}

struct DispatchQueue::SyncScope::Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool reached = false;
    bool released = false;
};

DispatchQueue::SyncScope::SyncScope(DispatchQueue& queue)
    : gate_(std::make_shared<Gate>()), state_(queue.state_.get()) {
    // Runs on the worker. It reports arrival, then blocks the worker until the scope is destroyed,
    // so nothing else on the queue runs meanwhile.
    std::function<void()> hold = [gate = gate_] {
        std::unique_lock lock(gate->mutex);
        gate->reached = true;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->released; });
    };
    // Once `reached` is set, all earlier work has finished. When the queue is stopping it refuses
    // the gate, and the caller does not wait.
    if (queue.state_->enqueue(hold)) {
        std::unique_lock lock(gate_->mutex);
        gate_->changed.wait(lock, [&] { return gate_->reached; });
    }
    currentQueues.push_back(state_);
}

DispatchQueue::SyncScope::~SyncScope() {
    // Unmarks the thread before freeing the worker, the reverse of the constructor's order.
    currentQueues.pop_back();
    {
        std::lock_guard lock(gate_->mutex);
        gate_->released = true;
    }
    gate_->changed.notify_all();
}

}  // namespace alignetta
