/*
 * Tests how SampleBuffer batches appended samples for a writer callback: 50 samples go at once as
 * a batch on a background thread, and the rest wait for a 5-second tick from a ManualScheduler or
 * for flush, which writes on the caller's thread. RecordingWriter stands in for the database,
 * noting batch sizes and calling threads under a mutex because writes come from the buffer's
 * worker. written() waits for queued writes before reading, so assertions do not race the worker.
 */
#include "StoreTestSupport.h"

#include "storage/SampleBuffer.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>
#include <QtGlobal>

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>

using namespace alignetta;
using namespace alignetta::test;
using namespace std::chrono_literals;

namespace {

// Records the batches handed to the writer; can be told to fail.
class RecordingWriter {
public:
    // The thread is noted before the failure check, so failed calls still count as calls; only
    // successful batches are noted by size.
    SampleBuffer::Writer writer() {
        return [this](const std::vector<PostureSample>& batch) {
            std::lock_guard lock(mutex_);
            threads_.push_back(std::this_thread::get_id());
            if (!failure_.empty()) throw std::runtime_error(failure_);
            batches_.push_back(batch.size());
        };
    }
    std::vector<size_t> batches() {
        std::lock_guard lock(mutex_);
        return batches_;
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard lock(mutex_);
        return threads_;
    }
    void failWith(std::string message) {
        std::lock_guard lock(mutex_);
        failure_ = std::move(message);
    }

private:
    std::mutex mutex_;
    std::vector<size_t> batches_;
    std::vector<std::thread::id> threads_;
    std::string failure_;
};

class SampleBufferTest : public ::testing::Test {
protected:
    void append(int count) {
        for (int i = 0; i < count; ++i) buffer->append(sampleAt(utc(2026, 3, 2, 10).addSecs(i)));
    }
    std::vector<size_t> written() {
        buffer->waitForQueuedWrites();
        return recorder.batches();
    }

    RecordingWriter recorder;
    // Time moves only when advance is called, so the 4999 ms and 1 ms steps hit the tick exactly.
    std::shared_ptr<ManualScheduler> timer = std::make_shared<ManualScheduler>();
    // Declared after recorder and timer, so it is destroyed first and its writer never outlives
    // the recorder; unique_ptr lets one test reset it early.
    std::unique_ptr<SampleBuffer> buffer = std::make_unique<SampleBuffer>(recorder.writer(), timer);
};

TEST_F(SampleBufferTest, BelowTheThresholdSamplesWaitForTheTick) {
    append(49);
    timer->advance(4999ms);
    EXPECT_TRUE(written().empty());
    timer->advance(1ms);
    EXPECT_EQ(written(), std::vector<size_t>{49});
}

// 120 samples make two full batches at once; the 20 left wait for the tick.
TEST_F(SampleBufferTest, FullBatchesGoAtOnceAndTheRestAtTheTick) {
    append(120);
    EXPECT_EQ(written(), (std::vector<size_t>{50, 50}));
    timer->advance(5s);
    EXPECT_EQ(written(), (std::vector<size_t>{50, 50, 20}));
}

TEST_F(SampleBufferTest, FullBatchRestartsTheTimer) {
    // At 3 s the 50th sample sends a batch and restarts the timer, so 5 s passes with nothing; at
    // 8 s the one left sample goes.
    append(30);
    timer->advance(3s);
    append(21);  // the 50th takes a batch at 3 s; one sample stays
    timer->advance(2s);
    EXPECT_EQ(written(), std::vector<size_t>{50});
    timer->advance(3s);
    EXPECT_EQ(written(), (std::vector<size_t>{50, 1}));
}

TEST_F(SampleBufferTest, TimerKeepsRunningWithNothingBuffered) {
    // Ticks at 5 s and 10 s find nothing; the two samples go at the 15 s tick.
    timer->advance(12s);
    EXPECT_TRUE(written().empty());
    append(2);
    timer->advance(3s);
    EXPECT_EQ(written(), std::vector<size_t>{2});
    buffer->flush();  // empty: the writer is not called
    EXPECT_EQ(recorder.threads().size(), 1u);
}

TEST_F(SampleBufferTest, FlushWritesOnTheCallersThreadAfterQueuedBatches) {
    // The full batch of 50 went on the worker; flush waits for it, then writes 3 on this thread.
    append(53);
    buffer->flush();
    EXPECT_EQ(recorder.batches(), (std::vector<size_t>{50, 3}));
    EXPECT_EQ(recorder.threads().back(), std::this_thread::get_id());
    EXPECT_NE(recorder.threads().front(), std::this_thread::get_id());
}

TEST_F(SampleBufferTest, FlushHandsTheFailureToItsCallerAndDropsTheSamples) {
    append(3);
    recorder.failWith("database is locked");
    // The failure reaches the flush caller and the three samples are gone, so the next tick writes
    // nothing.
    EXPECT_THROW(buffer->flush(), std::runtime_error);
    recorder.failWith("");
    timer->advance(5s);
    EXPECT_TRUE(written().empty());
}

// Static because qInstallMessageHandler takes a plain function, with a mutex because failed
// background writes log from the worker.
struct CapturedMessages {
    static inline std::mutex mutex;
    static inline std::vector<std::pair<QtMsgType, QString>> messages;
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& message) {
        std::lock_guard lock(mutex);
        messages.emplace_back(type, message);
    }
    static int count(QtMsgType type, const QString& text) {
        std::lock_guard lock(mutex);
        int n = 0;
        for (const auto& [t, m] : messages) n += t == type && m.contains(text);
        return n;
    }
};

TEST_F(SampleBufferTest, FailedBackgroundWriteIsLogged) {
    QLoggingCategory::setFilterRules(QStringLiteral("com.nimbleworx.Alignetta.SampleBuffer.debug=true"));
    CapturedMessages::messages.clear();
    const QtMessageHandler previous = qInstallMessageHandler(&CapturedMessages::handler);
    // Both full batches fail on the worker and the 4 left fail at the timed flush.
    recorder.failWith("UNIQUE constraint failed: posture_samples.id");
    append(50);
    buffer->waitForQueuedWrites();
    append(50);
    buffer->waitForQueuedWrites();
    append(4);
    timer->advance(5s);
    recorder.failWith("");
    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    const QString text = QStringLiteral("UNIQUE constraint failed: posture_samples.id");
    EXPECT_EQ(CapturedMessages::count(QtWarningMsg, QStringLiteral("Dropped 50 samples of a full batch: ") + text), 1);
    // The same failure again is not repeated as a warning.
    EXPECT_EQ(CapturedMessages::count(QtDebugMsg, QStringLiteral("Dropped 50 samples of a full batch")), 1);
    EXPECT_EQ(CapturedMessages::count(QtDebugMsg, QStringLiteral("Dropped 4 samples of a timed flush")), 1);
}

TEST_F(SampleBufferTest, ReleaseDropsBufferedSamplesAndStopsTheTimer) {
    append(55);
    // Destroying the buffer drops the 5 waiting samples and stops the timer; only the full batch
    // was ever written.
    buffer.reset();
    EXPECT_EQ(recorder.batches(), std::vector<size_t>{50});
    timer->advance(10s);
    EXPECT_EQ(recorder.batches(), std::vector<size_t>{50});
}

}  // namespace
