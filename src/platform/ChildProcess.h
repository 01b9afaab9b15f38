#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <thread>
#include <utility>
#include <vector>

namespace alignetta {

// A helper program spoken to over its standard input and output from any one
// thread at a time, without an event loop. Reads wait at most a given time;
// writing to a helper that has gone fails instead of raising SIGPIPE; the
// standard error is read by a thread of its own (each line handed to a
// callback) so that the helper can never stall on a full pipe. The helper is
// terminated when the object goes.
class ChildProcess {
public:
    struct Options {
        QString program;
        QStringList arguments;
        QString workingDirectory;  // empty: ours
        // Set in the helper's environment on top of ours (replacing any value).
        std::vector<std::pair<QString, QString>> environment;
        // Each line of the helper's standard error, without its line feed.
        std::function<void(const QByteArray&)> standardErrorLine;
    };

    enum class ReadResult { byte, endOfStream, timedOut, failed };

    // The running helper, or null when it cannot be started.
    static std::unique_ptr<ChildProcess> start(const Options& options);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t processID() const { return pid_; }
    bool isRunning();
    // Writes all bytes; false when the helper no longer reads its input.
    bool write(const QByteArray& bytes);
    // One byte of the helper's standard output, waiting at most `timeout`.
    ReadResult readByte(char& byte, std::chrono::milliseconds timeout);
    // Asks the helper to stop, then kills it if it has not stopped soon after.
    void terminate();

private:
    ChildProcess() = default;
    void drainStandardError(int fd, std::function<void(const QByteArray&)> onLine);

    pid_t pid_ = -1;
    bool exited_ = false;
    int input_ = -1;   // our end of the helper's standard input (a socket, so writes can refuse SIGPIPE)
    int output_ = -1;  // our end of the helper's standard output
    std::array<char, 4096> readBuffer_{};  // read from output_, not yet handed out
    std::size_t readStart_ = 0;
    std::size_t readEnd_ = 0;
    std::atomic<bool> stopDraining_{false};
    std::thread errorDrain_;
};

}  // namespace alignetta
