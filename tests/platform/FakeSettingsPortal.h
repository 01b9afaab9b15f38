/*
 * Fake D-Bus service for tests that registers on the given connection under the desktop portal
 * name and object path and exports its public slots as the Settings interface. A test builds it
 * with the colour scheme to report and whether ReadOne exists, checks `registered`, and calls
 * change() to broadcast a SettingChanged signal. ReadOne replies with the stored scheme and Read
 * replies with it one variant deeper. Both reply with a NotFound error for any pair other than the
 * appearance group's color-scheme key. The destructor unregisters the object and then the name, so
 * a later instance can register again.
 */
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

namespace alignetta::test {

// Stands in for the settings portal: answers ReadOne (unless told it is an
// older portal, which has only Read) and sends SettingChanged.
class FakeSettingsPortal final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    FakeSettingsPortal(QDBusConnection bus, uint scheme, bool hasReadOne)
        : bus_(std::move(bus)), scheme_(scheme), hasReadOne_(hasReadOne) {
        // Because && short-circuits, the object is not exported when the service name cannot be
        // taken, and `registered` is true only when both steps succeed.
        registered = bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop")) &&
                     bus_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                         QDBusConnection::ExportAllSlots);
    }
    ~FakeSettingsPortal() override {
        bus_.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }

    void change(const QString& group, const QString& key, uint scheme) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // The value goes out as a D-Bus variant, not a bare uint. change() leaves scheme_
        // untouched, so later ReadOne or Read calls still answer with the constructor's value.
        signal << group << key << QVariant::fromValue(QDBusVariant(scheme));
        bus_.send(signal);
    }

    bool registered = false;

public slots:
    QDBusVariant ReadOne(const QString& group, const QString& key) {
        if (!hasReadOne_) {
            // sendErrorReply makes the error the reply, so the empty variant returned next is not
            // sent to the caller.
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no ReadOne here"));
            return {};
        }
        if (!known(group, key)) return notFound();
        return QDBusVariant(scheme_);
    }
    // The older method wraps the value in one more variant.
    QDBusVariant Read(const QString& group, const QString& key) {
        if (!known(group, key)) return notFound();
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
    }

private:
    static bool known(const QString& group, const QString& key) {
        return group == QStringLiteral("org.freedesktop.appearance") && key == QStringLiteral("color-scheme");
    }
    QDBusVariant notFound() {
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("unknown setting"));
        return {};
    }

    QDBusConnection bus_;
    uint scheme_;
    bool hasReadOne_;
};

}  // namespace alignetta::test
