#pragma once

#include "platform/Cancellable.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace alignetta {

// Named, payload-free notices inside the process (one service announces,
// any number of others listen), e.g. "Alignetta.SessionAutoResumedFromSleep".
// post() calls the observers of that name synchronously on the posting
// thread, in the order they were added; an observer may add or cancel
// observers. Thread-safe.
class NotificationCenter {
public:
    using Observer = std::function<void()>;

    NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    // The observer is called for every later post of `name` until the
    // returned handle is cancelled or destroyed.
    [[nodiscard]] Cancellable addObserver(const QString& name, Observer observer);
    void post(const QString& name);

private:
    struct Entry;
    struct State {
        std::mutex mutex;
        std::uint64_t nextId = 0;
        std::multimap<QString, std::pair<std::uint64_t, std::shared_ptr<Entry>>> observers;
    };
    std::shared_ptr<State> state_;
};

}  // namespace alignetta
