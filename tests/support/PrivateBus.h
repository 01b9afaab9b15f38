#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace alignetta::test {

// A private message bus (dbus-daemon) for the length of a test.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon could not be started.
    const QString& address() const { return address_; }
    // A new connection of our process to the bus, under its own name.
    QDBusConnection connect(const QString& name) const;

private:
    QProcess daemon_;
    QString address_;
    QStringList connectionNames_;
};

}  // namespace alignetta::test
