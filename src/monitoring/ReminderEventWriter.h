#pragma once

#include "model/ReminderEvent.h"
#include "platform/DispatchQueue.h"
#include "storage/StorageServiceProtocol.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

namespace alignetta {

// Saves and updates reminder events off the main thread, on one serial queue
// ("com.nimbleworx.Alignetta.reminderEvents"), so that an event's save always
// reaches the store before a later update of the same event.
//
// A failed write is logged and otherwise ignored: `done` runs after every
// write, failed or not, on the writer's queue. drain() lets the quit path wait
// (for a bounded time) until the writes queued so far are in the store. The
// destructor waits for queued writes as well.
class ReminderEventWriter {
public:
    explicit ReminderEventWriter(std::shared_ptr<StorageServiceProtocol> storage);
    ~ReminderEventWriter();
    ReminderEventWriter(const ReminderEventWriter&) = delete;
    ReminderEventWriter& operator=(const ReminderEventWriter&) = delete;

    void save(ReminderEvent event, std::function<void()> done = {});
    void update(ReminderEvent event, std::function<void()> done = {});

    // Waits until every write queued before this call has finished (its
    // `done` included), or until
    // `timeout` has passed. Returns whether they all finished. Must not be
    // called from the writer's own queue.
    bool drain(std::chrono::milliseconds timeout);

private:
    enum class Operation { save, update };
    void enqueue(Operation operation, ReminderEvent event, std::function<void()> done);

    struct Progress {
        std::mutex mutex;
        std::condition_variable finished;
        std::uint64_t queued = 0;
        std::uint64_t completed = 0;
    };

    std::shared_ptr<StorageServiceProtocol> storage_;
    std::shared_ptr<Progress> progress_;
    // Last member: destroyed (and so drained) first.
    DispatchQueue queue_;
};

}  // namespace alignetta
