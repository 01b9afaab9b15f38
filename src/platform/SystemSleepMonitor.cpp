/*
 * Follows logind's PrepareForSleep signal on the given bus and turns each edge into a
 * SleepTransition published through transitions_. While the system is awake it asks logind,
 * without blocking, for a "delay" sleep inhibitor and keeps its own duplicate of the returned
 * descriptor in inhibitorFd_. At will-sleep that descriptor moves into a shared InhibitorHold
 * inside the SleepDelay, so it closes only when the last observer drops its copy. At wake it sends
 * didWake and requests a fresh inhibitor; inhibitorRequested_ keeps at most one request in flight.
 */
#include "platform/SystemSleepMonitor.h"

#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

ALIGNETTA_LOGGING_CATEGORY(lcSleep, "Sleep")

namespace alignetta {

namespace {

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kInterface = QStringLiteral("org.freedesktop.login1.Manager");

// Closes the inhibitor's descriptor when the last SleepDelay copy goes.
struct InhibitorHold {
    explicit InhibitorHold(int fd) : fd(fd) {}
    ~InhibitorHold() {
        // A negative descriptor means there is nothing to close.
        if (fd >= 0) ::close(fd);
    }
    // Copies are deleted so each descriptor is closed exactly once; sharing goes through the
    // shared_ptr that SleepDelay holds.
    InhibitorHold(const InhibitorHold&) = delete;
    InhibitorHold& operator=(const InhibitorHold&) = delete;
    int fd;
};

}  // namespace

LogindSleepMonitor::LogindSleepMonitor(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus)) {
    if (!bus_.isConnected()) {
        qCInfo(lcSleep) << "no system bus: sleep and wake are not followed";
        return;
    }
    // connected_ records whether the subscription succeeded; the destructor disconnects only in
    // that case.
    connected_ = bus_.connect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                              SLOT(prepareForSleep(bool)));
    if (!connected_) {
        qCInfo(lcSleep) << "cannot follow logind's PrepareForSleep: sleep and wake are not followed";
        return;
    }
    // The inhibitor is only requested once the signal is followed; without the subscription no
    // will-sleep transition would ever hand it over.
    takeInhibitor();
}

LogindSleepMonitor::~LogindSleepMonitor() {
    if (connected_) {
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("PrepareForSleep"), this,
                        SLOT(prepareForSleep(bool)));
    }
    // This closes only a descriptor still held while awake; one already handed to observers was
    // exchanged out of inhibitorFd_ and stays open until they let go.
    releaseInhibitor();
}

void LogindSleepMonitor::takeInhibitor() {
    // Returns early if an inhibitor is already held or a request is pending, so a wake arriving
    // before the previous reply does not queue a second request.
    if (inhibitorFd_ >= 0 || inhibitorRequested_) return;
    inhibitorRequested_ = true;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Inhibit"));
    // The arguments are what, who, why and the mode. In "delay" mode logind postpones sleep until
    // the descriptor is closed, up to its own limit, instead of blocking sleep.
    call << QStringLiteral("sleep") << QStringLiteral("Alignetta")
         << QStringLiteral("Pausing the posture session before sleep") << QStringLiteral("delay");
    // Asynchronous: the main thread never waits on logind.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &LogindSleepMonitor::inhibitorTaken);
}

void LogindSleepMonitor::inhibitorTaken(QDBusPendingCallWatcher* call) {
    // deleteLater, because the watcher is still emitting the signal that called this slot.
    call->deleteLater();
    inhibitorRequested_ = false;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
    // A failed reply is logged only once per monitor, through loggedInhibitFailure_, so repeated
    // wakes do not repeat the line.
    if (reply.isError() || !reply.value().isValid()) {
        // Sleep is still followed; the system just does not wait for us.
        if (!loggedInhibitFailure_) {
            qCInfo(lcSleep) << "no sleep inhibitor:" << reply.error().message();
            loggedInhibitFailure_ = true;
        }
        return;
    }
    // The reply's descriptor object closes its own descriptor when it is destroyed, so a
    // close-on-exec duplicate is kept instead. If the duplicate fails, no inhibitor is held.
    const int fd = ::fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return;
    // Any earlier descriptor is closed before the new one is stored, so none is leaked.
    releaseInhibitor();
    inhibitorFd_ = fd;
}

void LogindSleepMonitor::releaseInhibitor() {
    if (inhibitorFd_ >= 0) ::close(inhibitorFd_);
    inhibitorFd_ = -1;
}

void LogindSleepMonitor::prepareForSleep(bool start) {
    if (start) {
        SleepDelay delay;
        // std::exchange moves ownership into the hold and leaves inhibitorFd_ at -1. With no
        // inhibitor held, the delay stays empty and isHolding() is false.
        if (inhibitorFd_ >= 0) delay = SleepDelay(std::make_shared<InhibitorHold>(std::exchange(inhibitorFd_, -1)));
        transitions_.send({SleepTransition::Kind::willSleep, std::move(delay)});
        // Our own copy goes here; the observers keep theirs until ready.
        return;
    }
    // The wake edge carries an empty delay; a new inhibitor is then requested for the next sleep.
    transitions_.send({SleepTransition::Kind::didWake, {}});
    takeInhibitor();
}

}  // namespace alignetta
