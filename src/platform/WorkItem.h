#pragma once

#include <functional>
#include <memory>
#include <mutex>

namespace alignetta {

// A unit of work that runs at most once and can be cancelled until it starts.
// Cancelling releases the body (and whatever it captured) at once; a cancelled
// item never runs. A body that has already started runs to completion.
class WorkItem {
public:
    explicit WorkItem(std::function<void()> body) : body_(std::move(body)) {}
    WorkItem(const WorkItem&) = delete;
    WorkItem& operator=(const WorkItem&) = delete;

    void cancel() {
        std::function<void()> released;
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
            released.swap(body_);
        }
        // `released` is destroyed here, outside the lock: captured objects
        // may cancel or schedule other work in their destructors.
    }

    bool isCancelled() const {
        std::lock_guard lock(mutex_);
        return cancelled_;
    }

    // Runs the body unless the item was cancelled or has already run.
    // Returns whether it ran.
    bool perform() {
        std::function<void()> body;
        {
            std::lock_guard lock(mutex_);
            if (cancelled_ || !body_) return false;
            body.swap(body_);
        }
        body();
        return true;
    }

private:
    mutable std::mutex mutex_;
    std::function<void()> body_;
    bool cancelled_ = false;
};

using WorkItemPtr = std::shared_ptr<WorkItem>;

}  // namespace alignetta
