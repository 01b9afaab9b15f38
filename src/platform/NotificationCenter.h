#pragma once

#include "platform/Cancellable.h"

#include <QString>

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace alignetta {

// Named notices inside the process (one service announces, any number of
// others listen), e.g. "Alignetta.SessionAutoResumedFromSleep". A notice may
// carry one object of any type; observers that want it take a `std::any`
// (empty when the poster gave none) and check its type themselves.
// post() calls the observers of that name synchronously on the posting
// thread, in the order they were added; an observer may add or cancel
// observers. Thread-safe.
class NotificationCenter {
public:
    using Observer = std::function<void()>;
    using ObjectObserver = std::function<void(const std::any& object)>;

    NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // The process-wide centre.
    static NotificationCenter& defaultCenter();

    // The observer is called for every later post of `name` until the
    // returned handle is cancelled or destroyed.
    [[nodiscard]] Cancellable addObserver(const QString& name, Observer observer);
    [[nodiscard]] Cancellable addObserver(const QString& name, ObjectObserver observer);
    void post(const QString& name);
    void post(const QString& name, const std::any& object);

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
