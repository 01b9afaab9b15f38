#pragma once

#include "support/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

namespace alignetta::test {

// Stands in for logind on a bus: owns "org.freedesktop.login1", answers
// Manager.Inhibit with one end of a pipe (noticing when the caller closes its
// end, as logind does) and sends PrepareForSleep.
class FakeLogind final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")
public:
    explicit FakeLogind(QDBusConnection bus);
    ~FakeLogind() override;

    bool isRegistered() const { return registered_; }
    void sendPrepareForSleep(bool start);

    // The arguments of every Inhibit call ("what|who|why|mode").
    QStringList inhibitCalls;
    // Inhibitors whose caller has closed them.
    int releasedCount = 0;
    int heldCount() const;

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why, const QString& mode);

private:
    struct Held {
        int readFd = -1;
        std::unique_ptr<QSocketNotifier> notifier;
        bool released = false;
    };

    QDBusConnection bus_;
    bool registered_ = false;
    std::vector<std::unique_ptr<Held>> held_;
};

}  // namespace alignetta::test
