#pragma once

#include "platform/Scheduler.h"
#include "platform/WorkItem.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <type_traits>
#include <utility>

namespace alignetta {

// A labelled serial queue with one worker thread. Work runs one item at a
// time, in submission order; delayed work joins the line when it falls due.
//
// Destruction: work already submitted with async() (and delayed work that is
// already due) still runs, and the destructor waits for it, except when the
// queue is destroyed from its own work; then the worker finishes the same
// work on its own and exits, and the destructor does not wait. Delayed work
// that is not yet due is cancelled, and work submitted once destruction has
// begun is dropped.
//
// Usually held by std::shared_ptr, which is also what the throttle operator
// takes as its scheduler.
class DispatchQueue final : public Scheduler {
public:
    explicit DispatchQueue(QString label);
    ~DispatchQueue() override;
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const QString& label() const { return label_; }

    void async(std::function<void()> fn);

    // Runs fn after the work submitted before it and returns its value (or
    // rethrows its exception). Nothing else runs on the queue meanwhile. fn
    // runs on the calling thread, as part of this queue: isCurrent() holds
    // inside it, and a sync() on this queue from the queue itself (or from
    // inside fn) runs inline instead of deadlocking.
    template <typename F>
    auto sync(F&& fn) -> std::invoke_result_t<F&> {
        if (isCurrent()) return fn();
        SyncScope scope(*this);
        return fn();
    }

    // Runs fn on the queue after `delay` unless the returned item is cancelled
    // first.
    WorkItemPtr asyncAfter(std::chrono::milliseconds delay, std::function<void()> fn);

    // Scheduler: the same as asyncAfter.
    WorkItemPtr schedule(std::chrono::milliseconds delay, std::function<void()> fn) override {
        return asyncAfter(delay, std::move(fn));
    }

    // Whether the calling code runs as part of this queue (on its worker, or
    // inside one of its sync() calls).
    bool isCurrent() const;

    struct State;

private:
    // Waits until the queue reaches this point and holds the worker there
    // until destroyed; marks the calling thread as part of the queue.
    class SyncScope {
    public:
        explicit SyncScope(DispatchQueue& queue);
        ~SyncScope();
        SyncScope(const SyncScope&) = delete;
        SyncScope& operator=(const SyncScope&) = delete;

    private:
        struct Gate;
        std::shared_ptr<Gate> gate_;
        const State* state_;
    };

    QString label_;
    std::shared_ptr<State> state_;
    std::thread worker_;
};

}  // namespace alignetta
