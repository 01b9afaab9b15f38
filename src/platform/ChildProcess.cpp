/*
 * Starts a helper program with posix_spawn and talks to it without an event loop: its standard
 * input is one end of a Unix socket pair, and its standard output and error are pipes. start
 * creates every descriptor close-on-exec and sets up the spawn's file actions, signal defaults,
 * argv and envp. It then spawns the helper, closes the helper's ends on our side and hands the
 * rest to a ChildProcess. That object's own thread drains standard error line by line. The
 * destructor terminates the helper, then stops and joins that thread, then closes our ends.
 */
#include "platform/ChildProcess.h"

#include <QFile>
#include <QProcessEnvironment>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace alignetta {

namespace {

// The descriptor is set to -1, so closeAll can run after some ends were already closed without
// closing a number twice.
void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// NUL-terminated copies that stay alive for the spawn call.
struct CStrings {
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
    void add(const QByteArray& value) { storage.push_back(value); }
    // Call once all strings are added; the array ends with the null pointer that argv and envp
    // need, and the pointers stay valid while this object lives.
    char** finish() {
        for (auto& value : storage) pointers.push_back(value.data());
        pointers.push_back(nullptr);
        return pointers.data();
    }
};

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::start(const Options& options) {
    int inputPair[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    auto closeAll = [&] {
        for (int* fd : {&inputPair[0], &inputPair[1], &outputPipe[0], &outputPipe[1], &errorPipe[0], &errorPipe[1]})
            closeQuietly(*fd);
    };
    // dup2 file actions give the helper inheritable copies at 0, 1 and 2, while the close-on-exec
    // originals, and any other descriptor we hold, stay out of it.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, inputPair) != 0 || ::pipe2(outputPipe, O_CLOEXEC) != 0 ||
        ::pipe2(errorPipe, O_CLOEXEC) != 0) {
        closeAll();
        return nullptr;
    }
    // The helper only reads its input.
    ::shutdown(inputPair[1], SHUT_WR);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputPair[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], STDERR_FILENO);
    const QByteArray workingDirectory = QFile::encodeName(options.workingDirectory);
    // An empty directory adds no chdir action, so the helper starts in our current directory.
    if (!workingDirectory.isEmpty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.constData());

    // The helper starts with default signal handling whatever we ignore.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    // The sigdefault set is applied only when this flag is set.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    const QByteArray program = QFile::encodeName(options.program);
    CStrings arguments;
    // posix_spawn does not search PATH, so the program must be given as a path.
    arguments.add(program);
    for (const auto& argument : options.arguments) arguments.add(QFile::encodeName(argument));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // insert replaces an existing value, so a name listed twice ends with its later value.
    for (const auto& [name, value] : options.environment) environment.insert(name, value);
    CStrings environmentStrings;
    for (const auto& entry : environment.toStringList()) environmentStrings.add(entry.toLocal8Bit());

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, &attributes, arguments.finish(),
                                      environmentStrings.finish());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Our copies of the helper's ends are closed whether or not the spawn worked; a write end
    // still open here would keep the output pipe from ever reporting end of stream.
    closeQuietly(inputPair[1]);
    closeQuietly(outputPipe[1]);
    closeQuietly(errorPipe[1]);
    if (spawned != 0) {
        closeAll();
        return nullptr;
    }

    std::unique_ptr<ChildProcess> process(new ChildProcess);
    process->pid_ = pid;
    process->input_ = inputPair[0];
    process->output_ = outputPipe[0];
    // The drain thread owns errorPipe[0] and closes it itself; it reads stopDraining_ through this
    // pointer, so the destructor must join it before the object goes.
    process->errorDrain_ = std::thread(&ChildProcess::drainStandardError, process.get(), errorPipe[0],
                                       options.standardErrorLine);
    return process;
}

ChildProcess::~ChildProcess() {
    terminate();
    stopDraining_ = true;
    if (errorDrain_.joinable()) errorDrain_.join();
    closeQuietly(input_);
    closeQuietly(output_);
}

// WNOHANG returns 0 while the helper runs. It returns the pid once the helper has exited and been
// reaped, and ECHILD when there is nothing to wait for. exited_ latches, so a reaped pid is never
// waited on or signalled again.
bool ChildProcess::isRunning() {
    if (exited_) return false;
    int status = 0;
    const pid_t result = ::waitpid(pid_, &status, WNOHANG);
    if (result == pid_ || (result < 0 && errno == ECHILD)) exited_ = true;
    return !exited_;
}

bool ChildProcess::write(const QByteArray& bytes) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        const ssize_t result = ::send(input_, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent),
                                      MSG_NOSIGNAL);
        // Partial sends loop: for 10000 bytes, a send of 8192 leaves 1808 for the next call; EINTR
        // retries, and any other error returns false with part of the bytes already sent.
        if (result < 0 && errno == EINTR) continue;
        if (result <= 0) return false;
        sent += result;
    }
    return true;
}

ChildProcess::ReadResult ChildProcess::readByte(char& byte, std::chrono::milliseconds timeout) {
    // Bytes left from the last read are served without polling, so the timeout applies only when
    // the buffer is empty.
    if (readStart_ < readEnd_) {
        byte = readBuffer_[readStart_++];
        return ReadResult::byte;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (true) {
        // Recomputed on each pass so an EINTR retry does not restart the whole timeout; a negative
        // remainder is clamped so poll only checks.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd descriptor{output_, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, static_cast<int>(std::max<long long>(0, left.count())));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return ReadResult::failed;
        if (ready == 0) return ReadResult::timedOut;
        // Whatever has arrived, so that a line costs one read instead of one per byte.
        const ssize_t result = ::read(output_, readBuffer_.data(), readBuffer_.size());
        if (result < 0 && errno == EINTR) continue;
        if (result < 0) return ReadResult::failed;
        if (result == 0) return ReadResult::endOfStream;
        // Byte 0 is returned now: a read of 12 bytes leaves readStart_ 1 and readEnd_ 12, eleven
        // bytes for later calls.
        readStart_ = 1;
        readEnd_ = static_cast<std::size_t>(result);
        byte = readBuffer_[0];
        return ReadResult::byte;
    }
}

void ChildProcess::terminate() {
    if (!isRunning()) return;
    ::kill(pid_, SIGTERM);
    // Up to 50 checks 10 ms apart, about half a second, before SIGKILL and a blocking reap.
    for (int attempt = 0; attempt < 50 && isRunning(); ++attempt) ::usleep(10'000);
    if (isRunning()) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
    }
}

void ChildProcess::drainStandardError(int fd, std::function<void(const QByteArray&)> onLine) {
    QByteArray line;
    char buffer[4096];
    // Polls in short steps so that a grandchild keeping the pipe open cannot
    // hold the owner's destructor.
    while (!stopDraining_) {
        pollfd descriptor{fd, POLLIN, 0};
        const int ready = ::poll(&descriptor, 1, 100);
        // A timeout or poll error just loops back to check stopDraining_; a read of zero bytes
        // (end of stream) or an error ends the loop.
        if (ready <= 0) continue;
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        line.append(buffer, count);
        // Each complete line goes out without its line feed: "ab\ncd" hands on "ab" and keeps "cd"
        // until more arrives or the loop ends.
        for (qsizetype end = line.indexOf('\n'); end >= 0; end = line.indexOf('\n')) {
            if (onLine) onLine(line.left(end));
            line.remove(0, end + 1);
        }
    }
    if (!line.isEmpty() && onLine) onLine(line);
    ::close(fd);
}

}  // namespace alignetta
