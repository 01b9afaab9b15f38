/*
 * Turns each online reachability reading into a call of the callback. start loads a backend,
 * follows reachabilityChanged and feeds the reading taken just after loading through
 * handlePathUpdate. cancel, which the destructor also runs, only drops that connection and clears
 * running_.
 */
#include "app/NetworkPathMonitor.h"

#include "platform/Log.h"

namespace alignetta {

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcNetwork, "NetworkMonitor")
}  // namespace

NetworkPathMonitor::NetworkPathMonitor(std::function<void()> onSatisfied, QObject* parent)
    : QObject(parent), onSatisfied_(std::move(onSatisfied)) {}

NetworkPathMonitor::~NetworkPathMonitor() { cancel(); }

bool NetworkPathMonitor::start() {
    // A second start returns true without connecting again, so one change never produces two
    // reports.
    if (running_) return true;
    // The default backend on Linux is NetworkManager; without it the GLib
    // monitor (netlink) still knows whether a route exists.
    if (!QNetworkInformation::loadDefaultBackend() &&
        !QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        qCInfo(lcNetwork) << "No network reachability backend; the history sync waits for its other triggers";
        return false;
    }
    QNetworkInformation* information = QNetworkInformation::instance();
    changes_ = connect(information, &QNetworkInformation::reachabilityChanged, this,
                       &NetworkPathMonitor::handlePathUpdate);
    running_ = true;
    // running_ is set before this first report, so a callback that checks isRunning already sees
    // the monitor on.
    handlePathUpdate(information->reachability());
    return true;
}

void NetworkPathMonitor::cancel() {
    // Before any start the connection is empty, and disconnecting it does nothing.
    disconnect(changes_);
    running_ = false;
}

bool NetworkPathMonitor::isSatisfied(QNetworkInformation::Reachability reachability) {
    return reachability == QNetworkInformation::Reachability::Online;
}

void NetworkPathMonitor::handlePathUpdate(QNetworkInformation::Reachability reachability) {
    // Disconnected, local, site and unknown readings are ignored; each repeated online reading
    // calls the callback again.
    if (isSatisfied(reachability) && onSatisfied_) onSatisfied_();
}

}  // namespace alignetta
