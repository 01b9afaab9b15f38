/*
 * Queues reminder-event writes onto one serial queue and counts them, so that a caller can wait
 * for them to finish. save() and update() both go through enqueue(), which raises the queued
 * counter under the shared mutex before posting a job. Each job writes through the store, logs any
 * exception, runs its completion, then raises the completed counter and wakes drain(). The
 * counters live in a shared Progress block that every job holds, so a job can still report after
 * the writer itself is gone.
 */
#include "monitoring/ReminderEventWriter.h"

#include "platform/Log.h"

#include <exception>

ALIGNETTA_LOGGING_CATEGORY(lcReminderEvents, "ReminderEvents")

namespace alignetta {

ReminderEventWriter::ReminderEventWriter(std::shared_ptr<StorageServiceProtocol> storage)
    : storage_(std::move(storage)),
      progress_(std::make_shared<Progress>()),
      queue_(QStringLiteral("com.nimbleworx.Alignetta.reminderEvents")) {}

ReminderEventWriter::~ReminderEventWriter() = default;

void ReminderEventWriter::save(ReminderEvent event, std::function<void()> done) {
    enqueue(Operation::save, std::move(event), std::move(done));
}

void ReminderEventWriter::update(ReminderEvent event, std::function<void()> done) {
    enqueue(Operation::update, std::move(event), std::move(done));
}

void ReminderEventWriter::enqueue(Operation operation, ReminderEvent event, std::function<void()> done) {
    {
        // The count rises before the job is posted, so a drain() started right after save()
        // already waits for that write.
        std::lock_guard lock(progress_->mutex);
        ++progress_->queued;
    }
    // The job captures copies of the store and progress pointers, not this, so it never touches
    // the writer's members.
    queue_.async([storage = storage_, progress = progress_, operation, event = std::move(event),
                  done = std::move(done)] {
        try {
            // A missing store is handled like a failed write: it is logged, and `done` still runs.
            if (!storage) throw std::runtime_error("no store");
            if (operation == Operation::save) {
                storage->saveReminderEvent(event);
            } else {
                storage->updateReminderEvent(event);
            }
        } catch (const std::exception& error) {
            qCWarning(lcReminderEvents) << (operation == Operation::save ? "save" : "update")
                                        << "of a reminder event failed:" << error.what();
        } catch (...) {
            qCWarning(lcReminderEvents) << "write of a reminder event failed";
        }
        // Before the write counts as finished, so that a drain returns after
        // the completion has run.
        if (done) done();
        {
            std::lock_guard lock(progress->mutex);
            ++progress->completed;
        }
        progress->finished.notify_all();
    });
}

bool ReminderEventWriter::drain(std::chrono::milliseconds timeout) {
    std::unique_lock lock(progress_->mutex);
    // Only writes queued up to this moment count: with queued 5 and completed 3, the wait ends
    // once completed reaches 5, even if more writes are queued meanwhile.
    const std::uint64_t target = progress_->queued;
    return progress_->finished.wait_for(lock, timeout, [&] { return progress_->completed >= target; });
}

}  // namespace alignetta
