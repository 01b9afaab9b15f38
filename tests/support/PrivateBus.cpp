/*
 * Runs a private dbus-daemon while the object lives and reads the bus address from the daemon's
 * first output line. Named connections are closed before the daemon stops.
 */
#include "support/PrivateBus.h"

namespace alignetta::test {

PrivateBus::PrivateBus() {
    daemon_.setProgram(QStringLiteral("dbus-daemon"));
    daemon_.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                          QStringLiteral("--print-address=1")});
    daemon_.start();
    // If the start fails, address_ stays empty. The loop below also ends if the daemon exits
    // without printing a line.
    if (!daemon_.waitForStarted(5000)) return;
    while (daemon_.state() == QProcess::Running && !daemon_.canReadLine()) daemon_.waitForReadyRead(100);
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    for (const QString& name : connectionNames_) QDBusConnection::disconnectFromBus(name);
    daemon_.terminate();
    if (!daemon_.waitForFinished(3000)) {
        daemon_.kill();
        daemon_.waitForFinished(3000);
    }
}

QDBusConnection PrivateBus::connect(const QString& name) const {
    // Names are recorded despite const so that the destructor can disconnect each of them.
    const_cast<QStringList&>(connectionNames_).append(name);
    return QDBusConnection::connectToBus(address_, name);
}

}  // namespace alignetta::test
