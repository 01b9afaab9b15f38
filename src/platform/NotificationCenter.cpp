/*
 * Keeps observers in a mutex-guarded multimap keyed by name, each with a numeric id and a shared
 * Entry. post copies the matching entries under the lock and calls them after releasing it; a
 * Cancellable removes one entry by its id.
 */
#include "platform/NotificationCenter.h"

#include <atomic>
#include <vector>

namespace alignetta {

struct NotificationCenter::Entry {
    explicit Entry(ObjectObserver fn) : fn(std::move(fn)) {}
    ObjectObserver fn;
    // Cleared on cancel, so a post that already copied this entry skips it.
    std::atomic<bool> active{true};
};

NotificationCenter::NotificationCenter() : state_(std::make_shared<State>()) {}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

Cancellable NotificationCenter::addObserver(const QString& name, Observer observer) {
    return addObserver(name, ObjectObserver([observer = std::move(observer)](const std::any&) { observer(); }));
}

Cancellable NotificationCenter::addObserver(const QString& name, ObjectObserver observer) {
    auto entry = std::make_shared<Entry>(std::move(observer));
    std::uint64_t id = 0;
    {
        std::lock_guard lock(state_->mutex);
        id = state_->nextId++;
        state_->observers.emplace(name, std::make_pair(id, entry));
    }
    // The handle holds the state weakly, so cancelling after the centre is gone only clears the
    // flag.
    std::weak_ptr<State> weakState = state_;
    return Cancellable([weakState, name, id, entry] {
        entry->active = false;
        auto state = weakState.lock();
        if (!state) return;
        // Declared before the lock, so the removed entry and its captures are destroyed after the
        // mutex is released.
        std::shared_ptr<Entry> removed;  // released outside the lock
        std::lock_guard lock(state->mutex);
        auto [first, last] = state->observers.equal_range(name);
        for (auto it = first; it != last; ++it) {
            if (it->second.first == id) {
                removed = std::move(it->second.second);
                state->observers.erase(it);
                break;
            }
        }
    });
}

void NotificationCenter::post(const QString& name) { post(name, std::any()); }

void NotificationCenter::post(const QString& name, const std::any& object) {
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard lock(state_->mutex);
        auto [first, last] = state_->observers.equal_range(name);
        // Equal keys keep insertion order, so observers run in the order they were added. Calling
        // them outside the lock lets them add or cancel observers without deadlock.
        for (auto it = first; it != last; ++it) entries.push_back(it->second.second);
    }
    for (const auto& entry : entries) {
        if (entry->active) entry->fn(object);
    }
}

}  // namespace alignetta
