#pragma once

#include <QNetworkInformation>
#include <QObject>

#include <functional>

namespace alignetta {

// Tells when the network path becomes usable, so that work waiting for the
// backend (the history sync) can run again. The system's reachability comes
// from QNetworkInformation; since it signals only on change, the value read
// right after loading counts as the first report. Every report of a usable
// path (online) calls `onSatisfied`; other reports do nothing. Main thread.
class NetworkPathMonitor : public QObject {
    Q_OBJECT
public:
    explicit NetworkPathMonitor(std::function<void()> onSatisfied, QObject* parent = nullptr);
    ~NetworkPathMonitor() override;

    // Loads a reachability backend (the platform's default, else any that
    // reports reachability), reports the current value and follows every
    // change. False, with one log line, when no backend can be loaded: the
    // monitor then stays off.
    bool start();
    // Stops following the changes; later reports do nothing.
    void cancel();
    bool isRunning() const { return running_; }

    // One report of the path.
    void handlePathUpdate(QNetworkInformation::Reachability reachability);
    static bool isSatisfied(QNetworkInformation::Reachability reachability);

private:
    std::function<void()> onSatisfied_;
    QMetaObject::Connection changes_;
    bool running_ = false;
};

}  // namespace alignetta
