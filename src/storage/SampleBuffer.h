#pragma once

#include "model/PostureSample.h"
#include "platform/Scheduler.h"
#include "platform/WorkItem.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace alignetta {

// Collects samples and writes them in batches: a full batch (50) at once,
// asynchronously on the serial queue "Alignetta.sampleBuffer", and whatever
// has gathered whenever the periodic timer fires (every 5 s on the timer's
// scheduler). The timer is re-armed after each timed flush and each full
// batch, so it keeps running while nothing is buffered.
//
// The writer stores one batch and throws when it cannot. A batch that fails
// in the background is lost and logged; flush() hands the failure to its
// caller. When the buffer is destroyed, samples not yet taken are dropped,
// while full batches already on their way are written first.
class SampleBuffer {
public:
    using Writer = std::function<void(const std::vector<PostureSample>&)>;

    static constexpr std::size_t batchSize = 50;
    static constexpr std::chrono::milliseconds flushInterval{5000};

    // Arms the timer on `timerScheduler` at once.
    SampleBuffer(Writer writer, std::shared_ptr<Scheduler> timerScheduler);
    ~SampleBuffer();
    SampleBuffer(const SampleBuffer&) = delete;
    SampleBuffer& operator=(const SampleBuffer&) = delete;

    // Returns once the sample is buffered, or taken into a full batch whose
    // write has been queued. Never throws.
    void append(const PostureSample& sample);

    // Takes the whole buffer, after any full batch queued before, and writes
    // it on the calling thread; throws the writer's error. Returns at once
    // when nothing was buffered. The timer is left as it is.
    void flush();

    // Waits until the full batches queued so far have been written.
    void waitForQueuedWrites();

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace alignetta
