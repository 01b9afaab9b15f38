/*
 * Implements the fake logind. The constructor claims the login1 name and exports this object's
 * slots at the manager path. Inhibit logs its arguments, makes a pipe, keeps the read end under a
 * QSocketNotifier and returns the write end as a Unix file descriptor over D-Bus. When every copy
 * of the write end is closed, the read returns end of file; the entry is then marked released and
 * releasedCount goes up once. heldCount counts entries not yet released. The destructor
 * unregisters from the bus and closes the read ends it still holds.
 */
#include "FakeLogind.h"

#include <QDBusMessage>

#include <fcntl.h>
#include <unistd.h>

namespace alignetta::test {

FakeLogind::FakeLogind(QDBusConnection bus) : bus_(std::move(bus)) {
    // && short-circuits, so the object is exported only after the name is owned, and registered_
    // is true only if both steps succeed.
    registered_ = bus_.registerService(QStringLiteral("org.freedesktop.login1")) &&
                  bus_.registerObject(QStringLiteral("/org/freedesktop/login1"), this, QDBusConnection::ExportAllSlots);
}

FakeLogind::~FakeLogind() {
    bus_.unregisterObject(QStringLiteral("/org/freedesktop/login1"));
    bus_.unregisterService(QStringLiteral("org.freedesktop.login1"));
    for (auto& held : held_) {
        // The notifier is dropped before its descriptor is closed, so it never watches a closed
        // fd.
        held->notifier.reset();
        if (held->readFd >= 0) ::close(held->readFd);
    }
}

void FakeLogind::sendPrepareForSleep(bool start) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << start;
    bus_.send(signal);
}

int FakeLogind::heldCount() const {
    int count = 0;
    // Each unreleased entry adds 1 through the bool-to-int conversion.
    for (const auto& held : held_) count += !held->released;
    return count;
}

QDBusUnixFileDescriptor FakeLogind::Inhibit(const QString& what, const QString& who, const QString& why,
                                            const QString& mode) {
    inhibitCalls.append(QStringList{what, who, why, mode}.join(u'|'));
    int fds[2];
    // On pipe failure an invalid descriptor goes back, but the call is already logged in
    // inhibitCalls.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    auto held = std::make_unique<Held>();
    held->readFd = fds[0];
    held->notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
    // The raw pointer stays valid after the move into held_, because only the unique_ptr moves and
    // the Held stays where it was allocated.
    Held* raw = held.get();
    connect(raw->notifier.get(), &QSocketNotifier::activated, this, [this, raw] {
        char byte;
        // The released check keeps a second activation from counting twice, and disabling the
        // notifier stops repeated activations on a pipe that stays at end of file.
        if (::read(raw->readFd, &byte, 1) <= 0 && !raw->released) {  // end of file: every writer closed it
            raw->released = true;
            raw->notifier->setEnabled(false);
            ++releasedCount;
        }
    });
    held_.push_back(std::move(held));
    QDBusUnixFileDescriptor answer(fds[1]);  // keeps its own copy
    ::close(fds[1]);
    // This process's copy of the write end is closed, so end of file comes only once every copy
    // that travelled over D-Bus is closed.
    return answer;
}

}  // namespace alignetta::test
