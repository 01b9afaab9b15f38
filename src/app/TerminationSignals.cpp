/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal. The handler only writes the signal number as
 * one byte into one end of a socket pair. A QSocketNotifier on the other end wakes the event loop,
 * where readSignal emits terminationRequested for each byte. The pair is file-wide and made only
 * once, so later instances reuse it.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>
#include <QtDebug>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace alignetta {

namespace {
int signalSockets[2] = {-1, -1};
// SIGHUP: the terminal or login session that started the app hung up.
constexpr int handledSignals[] = {SIGTERM, SIGINT, SIGHUP};

void writeSignalNumber(int signalNumber) {
    // errno is saved because write may change it under the code that the signal interrupted.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // The socket is non-blocking, so when its buffer is full the byte is dropped and the handler
    // does not block.
    [[maybe_unused]] const ssize_t written = ::write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}
}  // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    if (signalSockets[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalSockets) != 0) {
        qWarning("Termination signals are not watched: socketpair failed (errno %d)", errno);
        return;
    }
    notifier_ = new QSocketNotifier(signalSockets[1], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction action {};
    action.sa_handler = writeSignalNumber;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls that the signal interrupted resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : handledSignals) ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals() {
    // Without a notifier, socketpair failed and no handler was installed, so there is nothing to
    // restore.
    if (!notifier_) return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int signalNumber : handledSignals) ::sigaction(signalNumber, &action, nullptr);
}

// Drains every pending byte. On the non-blocking socket, read returns -1 once the socket is empty,
// which ends the loop.
void TerminationSignals::readSignal() {
    unsigned char byte = 0;
    while (::read(signalSockets[1], &byte, 1) == 1) emit terminationRequested(byte);
}

}  // namespace alignetta
