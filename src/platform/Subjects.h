#pragma once

#include "platform/Cancellable.h"
#include "platform/MainQueue.h"
#include "platform/Scheduler.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace alignetta {

// A stream of values that never fails or completes. Subscribing returns a
// Cancellable; once it is cancelled (or destroyed) the subscriber is not
// called again, except that a delivery already running on another thread
// finishes. Subscribers are called without any lock held, so they may send,
// subscribe or cancel. Subscribers that refer to an owner should hold it
// weakly, as the owner usually keeps the subscription.
//
// Publisher is a cheap copyable handle; the operators return new publishers:
//   subject.throttleLatest(200ms, queue).subscribe(...).store(cancellables_);
//   settings.receiveOnMain().subscribe(...).store(cancellables_);
template <typename T>
class Publisher {
public:
    using Subscriber = std::function<void(const T&)>;
    using SubscribeFunction = std::function<Cancellable(Subscriber)>;

    explicit Publisher(SubscribeFunction subscribe) : subscribe_(std::move(subscribe)) {}

    Cancellable subscribe(Subscriber subscriber) const { return subscribe_(std::move(subscriber)); }

    // Delivers every value on a later turn of the Qt main loop, in order.
    // Values still queued when the subscription is cancelled on the main
    // thread are dropped.
    Publisher<T> receiveOnMain() const;

    // At most one value per interval, delivered on `scheduler`: a value that
    // arrives while no interval runs is delivered at once (on the scheduler)
    // and starts an interval; of the values that arrive during an interval
    // the newest is delivered when it ends, and starts the next interval.
    Publisher<T> throttleLatest(std::chrono::milliseconds interval, std::shared_ptr<Scheduler> scheduler) const;

    template <typename F>
    auto map(F transform) const -> Publisher<std::decay_t<std::invoke_result_t<F&, const T&>>>;

private:
    SubscribeFunction subscribe_;
};

namespace detail {

// The subscriber list shared by both subjects.
template <typename T>
class SubjectCore : public std::enable_shared_from_this<SubjectCore<T>> {
public:
    struct Entry {
        explicit Entry(typename Publisher<T>::Subscriber fn) : fn(std::move(fn)) {}
        typename Publisher<T>::Subscriber fn;
        std::atomic<bool> active{true};
        // Version of the newest value handed to fn (current-value subjects),
        // so that a subscriber never goes back to an older value.
        std::atomic<std::uint64_t> delivered{0};
    };
    using EntryPtr = std::shared_ptr<Entry>;

    EntryPtr add(typename Publisher<T>::Subscriber fn, std::uint64_t& id) {
        auto entry = std::make_shared<Entry>(std::move(fn));
        id = nextId_++;
        entries_.emplace(id, entry);
        return entry;
    }

    Cancellable cancellableFor(std::uint64_t id, const EntryPtr& entry) {
        std::weak_ptr<SubjectCore> weakCore = this->shared_from_this();
        std::weak_ptr<Entry> weakEntry = entry;
        return Cancellable([weakCore, weakEntry, id] {
            if (auto entry = weakEntry.lock()) entry->active = false;
            if (auto core = weakCore.lock()) core->remove(id);
        });
    }

    void remove(std::uint64_t id) {
        EntryPtr removed;  // may hold the last reference: released outside the lock
        std::lock_guard lock(mutex);
        if (auto it = entries_.find(id); it != entries_.end()) {
            removed = std::move(it->second);
            entries_.erase(it);
        }
    }

    std::vector<EntryPtr> snapshot() const {
        std::vector<EntryPtr> result;
        result.reserve(entries_.size());
        for (const auto& [id, entry] : entries_) result.push_back(entry);
        return result;
    }

    static void deliver(const EntryPtr& entry, const T& value) {
        if (entry->active) entry->fn(value);
    }

    static void deliver(const EntryPtr& entry, const T& value, std::uint64_t version) {
        std::uint64_t seen = entry->delivered.load();
        do {
            if (seen >= version) return;
        } while (!entry->delivered.compare_exchange_weak(seen, version));
        deliver(entry, value);
    }

    mutable std::mutex mutex;

private:
    std::uint64_t nextId_ = 0;
    std::map<std::uint64_t, EntryPtr> entries_;
};

}  // namespace detail

// Sends each value to the subscribers present at that moment. Thread-safe.
template <typename T>
class PassthroughSubject : public Publisher<T> {
public:
    PassthroughSubject() : PassthroughSubject(std::make_shared<detail::SubjectCore<T>>()) {}
    PassthroughSubject(const PassthroughSubject&) = delete;
    PassthroughSubject& operator=(const PassthroughSubject&) = delete;

    void send(const T& value) const {
        std::vector<typename detail::SubjectCore<T>::EntryPtr> entries;
        {
            std::lock_guard lock(core_->mutex);
            entries = core_->snapshot();
        }
        for (const auto& entry : entries) detail::SubjectCore<T>::deliver(entry, value);
    }

private:
    explicit PassthroughSubject(std::shared_ptr<detail::SubjectCore<T>> core)
        : Publisher<T>([core](typename Publisher<T>::Subscriber fn) {
              std::uint64_t id = 0;
              typename detail::SubjectCore<T>::EntryPtr entry;
              {
                  std::lock_guard lock(core->mutex);
                  entry = core->add(std::move(fn), id);
              }
              return core->cancellableFor(id, entry);
          }),
          core_(std::move(core)) {}

    std::shared_ptr<detail::SubjectCore<T>> core_;
};

// Holds a value; a new subscriber gets the current value at once (inside
// subscribe()), then every later one. A subscriber never receives an older
// value after a newer one, even when values are sent from several threads.
// Thread-safe.
template <typename T>
class CurrentValueSubject : public Publisher<T> {
public:
    explicit CurrentValueSubject(T initial)
        : CurrentValueSubject(std::make_shared<State>(std::move(initial))) {}
    CurrentValueSubject(const CurrentValueSubject&) = delete;
    CurrentValueSubject& operator=(const CurrentValueSubject&) = delete;

    T value() const {
        std::lock_guard lock(state_->core->mutex);
        return state_->value;
    }

    void send(T value) const {
        std::vector<typename detail::SubjectCore<T>::EntryPtr> entries;
        std::uint64_t version = 0;
        {
            std::lock_guard lock(state_->core->mutex);
            state_->value = value;
            version = ++state_->version;
            entries = state_->core->snapshot();
        }
        for (const auto& entry : entries) detail::SubjectCore<T>::deliver(entry, value, version);
    }

private:
    struct State {
        explicit State(T initial) : value(std::move(initial)) {}
        std::shared_ptr<detail::SubjectCore<T>> core = std::make_shared<detail::SubjectCore<T>>();
        T value;
        std::uint64_t version = 1;
    };

    explicit CurrentValueSubject(std::shared_ptr<State> state)
        : Publisher<T>([state](typename Publisher<T>::Subscriber fn) {
              std::uint64_t id = 0;
              typename detail::SubjectCore<T>::EntryPtr entry;
              std::optional<T> current;
              std::uint64_t version = 0;
              {
                  std::lock_guard lock(state->core->mutex);
                  entry = state->core->add(std::move(fn), id);
                  current = state->value;
                  version = state->version;
              }
              Cancellable cancellable = state->core->cancellableFor(id, entry);
              detail::SubjectCore<T>::deliver(entry, *current, version);
              return cancellable;
          }),
          state_(std::move(state)) {}

    std::shared_ptr<State> state_;
};

// ---- operators ----

template <typename T>
Publisher<T> Publisher<T>::receiveOnMain() const {
    auto upstream = subscribe_;
    return Publisher<T>([upstream](Subscriber fn) {
        auto active = std::make_shared<std::atomic<bool>>(true);
        auto shared = std::make_shared<Subscriber>(std::move(fn));
        Cancellable inner = upstream([active, shared](const T& value) {
            if (!*active) return;
            MainQueue::async([active, shared, value] {
                if (*active) (*shared)(value);
            });
        });
        auto innerShared = std::make_shared<Cancellable>(std::move(inner));
        return Cancellable([active, innerShared] {
            *active = false;
            innerShared->cancel();
        });
    });
}

namespace detail {

template <typename T>
struct ThrottleState : std::enable_shared_from_this<ThrottleState<T>> {
    std::mutex mutex;
    std::shared_ptr<Scheduler> scheduler;
    std::chrono::milliseconds interval{0};
    std::function<void(const T&)> fn;
    bool cancelled = false;
    bool intervalRunning = false;
    std::optional<T> latest;
    WorkItemPtr immediate;    // delivery of a value that arrived while idle
    WorkItemPtr intervalEnd;  // end of the running interval

    void receive(const T& value) {
        std::unique_lock lock(mutex);
        if (cancelled) return;
        if (intervalRunning) {
            latest = value;
            return;
        }
        intervalRunning = true;
        std::weak_ptr<ThrottleState> weak = this->shared_from_this();
        lock.unlock();
        auto item = scheduler->schedule(std::chrono::milliseconds(0), [weak, value] {
            if (auto self = weak.lock()) {
                self->startInterval();
                self->deliver(value);
            }
        });
        lock.lock();
        immediate = std::move(item);
    }

    void startInterval() {
        std::weak_ptr<ThrottleState> weak = this->shared_from_this();
        auto item = scheduler->schedule(interval, [weak] {
            if (auto self = weak.lock()) self->endInterval();
        });
        std::lock_guard lock(mutex);
        intervalEnd = std::move(item);
    }

    void endInterval() {
        std::optional<T> value;
        {
            std::lock_guard lock(mutex);
            if (cancelled) return;
            value.swap(latest);
            if (!value) {
                intervalRunning = false;
                return;
            }
        }
        // Start the next interval first, so that a slow subscriber on a
        // serial queue delays the next delivery rather than stretching
        // every interval.
        startInterval();
        deliver(*value);
    }

    void deliver(const T& value) {
        std::function<void(const T&)> target;
        {
            std::lock_guard lock(mutex);
            if (cancelled) return;
            target = fn;
        }
        target(value);
    }

    void cancel() {
        WorkItemPtr items[2];
        std::function<void(const T&)> released;
        std::optional<T> dropped;
        {
            std::lock_guard lock(mutex);
            cancelled = true;
            items[0] = std::move(immediate);
            items[1] = std::move(intervalEnd);
            released.swap(fn);
            dropped.swap(latest);
        }
        for (auto& item : items) {
            if (item) item->cancel();
        }
    }
};

}  // namespace detail

template <typename T>
Publisher<T> Publisher<T>::throttleLatest(std::chrono::milliseconds interval,
                                          std::shared_ptr<Scheduler> scheduler) const {
    auto upstream = subscribe_;
    return Publisher<T>([upstream, interval, scheduler](Subscriber fn) {
        auto state = std::make_shared<detail::ThrottleState<T>>();
        state->scheduler = scheduler;
        state->interval = interval;
        state->fn = std::move(fn);
        std::weak_ptr<detail::ThrottleState<T>> weak = state;
        auto inner = std::make_shared<Cancellable>(upstream([weak](const T& value) {
            if (auto self = weak.lock()) self->receive(value);
        }));
        return Cancellable([state, inner] {
            inner->cancel();
            state->cancel();
        });
    });
}

template <typename T>
template <typename F>
auto Publisher<T>::map(F transform) const -> Publisher<std::decay_t<std::invoke_result_t<F&, const T&>>> {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    auto upstream = subscribe_;
    return Publisher<U>([upstream, transform](typename Publisher<U>::Subscriber fn) {
        return upstream([transform, fn = std::move(fn)](const T& value) mutable { fn(transform(value)); });
    });
}

}  // namespace alignetta
