/*
 * Swaps in a process-wide Qt message handler for the capture's lifetime and records the type and
 * text of each message whose category name ends with the component. Recording happens under a
 * mutex, and lines() hands out a copy, so a test can read while other threads still log.
 */
#pragma once

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <utility>
#include <vector>

namespace alignetta::test {

// Collects, while alive, the messages of the logging categories whose name
// ends with the given component (e.g. "MediaPipe"; an empty one takes every
// category). Messages from any thread.
class LogCapture {
public:
    // The static instance is set before the handler is installed, so a message arriving right
    // after installation already finds this capture. The replaced handler is kept for the
    // destructor.
    explicit LogCapture(QString component) : component_(std::move(component)) {
        instance = this;
        previous_ = qInstallMessageHandler(&LogCapture::handle);
    }
    // Puts back the handler that was active at construction, then clears the instance.
    ~LogCapture() {
        qInstallMessageHandler(previous_);
        instance = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Returns a copy taken under the lock, so callers iterate it without holding the mutex.
    std::vector<std::pair<QtMsgType, QString>> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    bool contains(QtMsgType type, const QString& message) const {
        for (const auto& line : lines())
            if (line.first == type && line.second == message) return true;
        return false;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    // Matching messages are stored and the rest are dropped. Neither kind is passed on to the
    // previous handler while the capture is alive.
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        LogCapture* capture = instance;
        if (!capture || !QString::fromLatin1(context.category).endsWith(capture->component_)) return;
        std::lock_guard lock(capture->mutex_);
        capture->lines_.emplace_back(type, message);
    }

    static inline LogCapture* instance = nullptr;
    QString component_;
    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    std::vector<std::pair<QtMsgType, QString>> lines_;
};

}  // namespace alignetta::test
