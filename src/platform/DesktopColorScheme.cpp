/*
 * Follows the desktop's light or dark preference through the freedesktop settings portal on D-Bus.
 * The constructor subscribes to SettingChanged and then reads the current value asynchronously
 * with ReadOne. If the portal does not know ReadOne, it asks again with Read. Replies and change
 * signals both pass through fromPortalValue into set, which emits colorSchemeChanged only when the
 * value actually differs. The destructor disconnects only a subscription that succeeded.
 */
#include "platform/DesktopColorScheme.h"

#include "platform/Log.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

ALIGNETTA_LOGGING_CATEGORY(lcAppearance, "Appearance")

namespace alignetta {

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kGroup = QStringLiteral("org.freedesktop.appearance");
const QString kKey = QStringLiteral("color-scheme");

}  // namespace

PortalColorScheme::PortalColorScheme(QDBusConnection bus, QObject* parent)
    : DesktopColorScheme(parent), bus_(std::move(bus)) {
    // With no bus there is no subscription and no read, so subscribed_ stays false and the scheme
    // stays at noPreference.
    if (!bus_.isConnected()) {
        qCInfo(lcAppearance) << "no session bus: the desktop's colour scheme is not known";
        return;
    }
    // The slot takes a QDBusVariant: Qt matches a signal's arguments to the
    // slot's parameter types by name, and without this registration it finds
    // none and silently never calls the slot.
    qRegisterMetaType<QDBusVariant>();
    // The connect result is kept so the destructor disconnects only what was actually connected.
    subscribed_ = bus_.connect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                               SLOT(settingChanged(QString, QString, QDBusVariant)));
    // ReadOne is the current method; older portals only have Read.
    read(QStringLiteral("ReadOne"));
}

PortalColorScheme::~PortalColorScheme() {
    if (subscribed_)
        bus_.disconnect(kService, kPath, kInterface, QStringLiteral("SettingChanged"), this,
                        SLOT(settingChanged(QString, QString, QDBusVariant)));
}

ColorScheme PortalColorScheme::fromPortalValue(const QVariant& value) {
    QVariant inner = value;
    // Read wraps the value in one more variant than ReadOne.
    for (int depth = 0; depth < 3 && inner.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        inner = inner.value<QDBusVariant>().variant();
    bool ok = false;
    const uint number = inner.toUInt(&ok);
    // Strings are refused even when toUInt could parse them: a string "1" gives noPreference, not
    // dark.
    if (!ok || inner.metaType() == QMetaType::fromType<QString>()) return ColorScheme::noPreference;
    if (number == 1) return ColorScheme::dark;
    if (number == 2) return ColorScheme::light;
    return ColorScheme::noPreference;
}

void PortalColorScheme::read(const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    call << kGroup << kKey;
    // The watcher is parented to this object, so it is freed with it even if no reply ever
    // arrives. The lambda copies method so the handler knows which call it is finishing.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, method](QDBusPendingCallWatcher* finished) { readFinished(finished, method); });
}

void PortalColorScheme::readFinished(QDBusPendingCallWatcher* call, const QString& method) {
    // deleteLater is used because this runs inside the watcher's own finished signal.
    call->deleteLater();
    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ErrorMessage) {
        // Only a ReadOne that fails with UnknownMethod falls back to Read, so a failing Read only
        // logs and the calls cannot loop.
        if (method == QStringLiteral("ReadOne") && reply.errorName() == QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod")) {
            read(QStringLiteral("Read"));
            return;
        }
        qCInfo(lcAppearance) << "the desktop's colour scheme is not known:" << reply.errorName();
        return;
    }
    // An empty reply leaves the current scheme as it is.
    if (reply.arguments().isEmpty()) return;
    set(fromPortalValue(reply.arguments().constFirst()));
}

void PortalColorScheme::settingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
    // SettingChanged reports every portal setting, so everything except the appearance
    // colour-scheme is ignored.
    if (group != kGroup || key != kKey) return;
    set(fromPortalValue(value.variant()));
}

void PortalColorScheme::set(ColorScheme scheme) {
    // A repeated value, such as a SettingChanged that restates the current scheme, emits nothing.
    if (scheme == scheme_) return;
    scheme_ = scheme;
    emit colorSchemeChanged();
}

}  // namespace alignetta
