#include "storage/SampleBuffer.h"

#include "platform/DispatchQueue.h"
#include "platform/Log.h"

#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

ALIGNETTA_LOGGING_CATEGORY(lcSampleBuffer, "SampleBuffer")

namespace alignetta {

namespace {

// Writes batches in the background and reports the ones that fail. A failure
// that repeats the previous one (a database that stays unavailable) is
// logged at debug level, so a long session does not flood the log.
class BackgroundWriter {
public:
    explicit BackgroundWriter(SampleBuffer::Writer writer) : writer_(std::move(writer)) {}

    void write(const std::vector<PostureSample>& batch, const char* origin) {
        QString failure;
        try {
            writer_(batch);
            std::lock_guard lock(mutex_);
            lastFailure_.clear();
            return;
        } catch (const std::exception& error) {
            failure = QString::fromUtf8(error.what());
        } catch (...) {
            failure = QStringLiteral("unknown error");
        }
        bool repeated;
        {
            std::lock_guard lock(mutex_);
            repeated = failure == lastFailure_;
            lastFailure_ = failure;
        }
        if (repeated) {
            qCDebug(lcSampleBuffer, "Dropped %lld samples of a %s: %s", static_cast<long long>(batch.size()), origin,
                    qUtf8Printable(failure));
        } else {
            qCWarning(lcSampleBuffer, "Dropped %lld samples of a %s: %s", static_cast<long long>(batch.size()),
                      origin, qUtf8Printable(failure));
        }
    }

    void writeOrThrow(const std::vector<PostureSample>& batch) { writer_(batch); }

private:
    SampleBuffer::Writer writer_;
    std::mutex mutex_;
    QString lastFailure_;
};

}  // namespace

struct SampleBuffer::State : std::enable_shared_from_this<SampleBuffer::State> {
    State(Writer writer, std::shared_ptr<Scheduler> scheduler)
        : writer(std::make_shared<BackgroundWriter>(std::move(writer))),
          timerScheduler(std::move(scheduler)),
          queue(std::make_shared<DispatchQueue>(QStringLiteral("Alignetta.sampleBuffer"))) {}

    // Cancels the pending timed flush and arms a new one.
    void scheduleFlush() {
        std::lock_guard lock(timerMutex);
        if (stopped) return;
        if (flushWorkItem) flushWorkItem->cancel();
        std::weak_ptr<State> weak = weak_from_this();
        flushWorkItem = timerScheduler->schedule(flushInterval, [weak] {
            if (auto state = weak.lock()) state->flushBufferedSamples();
        });
    }

    void flushBufferedSamples() {
        std::lock_guard running(lifetimeMutex);
        if (stopped) return;
        std::vector<PostureSample> batch = queue->sync([this] { return std::exchange(buffer, {}); });
        if (!batch.empty()) writer->write(batch, "timed flush");
        scheduleFlush();
    }

    std::shared_ptr<BackgroundWriter> writer;
    std::shared_ptr<Scheduler> timerScheduler;
    std::shared_ptr<DispatchQueue> queue;
    std::vector<PostureSample> buffer;  // touched only on `queue`

    std::mutex timerMutex;  // guards flushWorkItem
    WorkItemPtr flushWorkItem;
    // Held while a timed flush runs; the destructor takes it to wait for one.
    std::mutex lifetimeMutex;
    std::atomic<bool> stopped{false};
};

SampleBuffer::SampleBuffer(Writer writer, std::shared_ptr<Scheduler> timerScheduler)
    : state_(std::make_shared<State>(std::move(writer), std::move(timerScheduler))) {
    state_->scheduleFlush();
}

SampleBuffer::~SampleBuffer() {
    {
        std::lock_guard running(state_->lifetimeMutex);
        std::lock_guard lock(state_->timerMutex);
        state_->stopped = true;
        if (state_->flushWorkItem) state_->flushWorkItem->cancel();
    }
    waitForQueuedWrites();
}

void SampleBuffer::append(const PostureSample& sample) {
    State& state = *state_;
    std::vector<PostureSample> batch;
    state.queue->sync([&] {
        state.buffer.push_back(sample);
        if (state.buffer.size() < batchSize) return;
        batch = std::exchange(state.buffer, {});
        std::lock_guard lock(state.timerMutex);
        if (state.flushWorkItem) state.flushWorkItem->cancel();
    });
    if (batch.empty()) return;
    // The write holds the writer, not the buffer: a batch that is on its way
    // is still written when the buffer goes away.
    state.queue->async([writer = state.writer, batch = std::move(batch)] { writer->write(batch, "full batch"); });
    state.scheduleFlush();
}

void SampleBuffer::flush() {
    State& state = *state_;
    std::vector<PostureSample> batch = state.queue->sync([&] { return std::exchange(state.buffer, {}); });
    if (batch.empty()) return;
    state.writer->writeOrThrow(batch);
}

void SampleBuffer::waitForQueuedWrites() {
    state_->queue->sync([] {});
}

}  // namespace alignetta
