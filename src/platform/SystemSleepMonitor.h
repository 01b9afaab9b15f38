#pragma once

#include "platform/Subjects.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

class QDBusPendingCallWatcher;

namespace alignetta {

// Holds the system's sleep back while any copy of it exists (up to the
// system's own limit). Whoever needs time to get ready for sleep keeps a copy
// until it is ready; the last copy may be dropped on any thread.
class SleepDelay {
public:
    SleepDelay() = default;
    explicit SleepDelay(std::shared_ptr<void> hold) : hold_(std::move(hold)) {}
    bool isHolding() const { return hold_ != nullptr; }

private:
    std::shared_ptr<void> hold_;
};

// One edge of a system sleep: about to sleep (with the delay that keeps the
// system awake while it is held), or awake again.
struct SleepTransition {
    enum class Kind { willSleep, didWake };
    Kind kind = Kind::willSleep;
    SleepDelay delay;  // empty for didWake
};

// Tells when the system is about to sleep and when it has woken. Transitions
// are sent on the main thread.
class SystemSleepMonitor {
public:
    virtual ~SystemSleepMonitor() = default;
    virtual Publisher<SleepTransition> transitions() const = 0;
};

// The Linux monitor: logind's PrepareForSleep signal on the system bus. It
// keeps a "delay" inhibitor for sleep while awake and hands it over with the
// will-sleep transition, so the system waits until everyone has let go of
// that delay; after the wake it takes a new inhibitor. Without a bus (or
// without logind) the feature is off, with one log line.
class LogindSleepMonitor final : public QObject, public SystemSleepMonitor {
    Q_OBJECT
public:
    // The bus where logind lives; tests pass a private bus.
    explicit LogindSleepMonitor(QDBusConnection bus = QDBusConnection::systemBus(), QObject* parent = nullptr);
    ~LogindSleepMonitor() override;

    Publisher<SleepTransition> transitions() const override { return transitions_; }

    bool isConnected() const { return connected_; }
    // Whether an inhibitor is held now (it is taken asynchronously).
    bool holdsInhibitor() const { return inhibitorFd_ >= 0; }

private slots:
    void prepareForSleep(bool start);

private:
    void takeInhibitor();
    void inhibitorTaken(QDBusPendingCallWatcher* call);
    void releaseInhibitor();

    QDBusConnection bus_;
    bool connected_ = false;
    bool inhibitorRequested_ = false;
    bool loggedInhibitFailure_ = false;
    int inhibitorFd_ = -1;
    PassthroughSubject<SleepTransition> transitions_;
};

}  // namespace alignetta
