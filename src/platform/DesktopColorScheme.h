#pragma once

#include <QDBusConnection>
#include <QObject>

class QDBusPendingCallWatcher;
class QDBusVariant;

namespace alignetta {

// The desktop's light or dark preference, as the freedesktop appearance
// setting "color-scheme" states it.
enum class ColorScheme { noPreference, dark, light };

// Tells the desktop's colour scheme and when it changes. Main thread only.
class DesktopColorScheme : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // noPreference also while the desktop has not told (yet).
    virtual ColorScheme colorScheme() const = 0;

signals:
    void colorSchemeChanged();
};

// The settings portal's "color-scheme" of "org.freedesktop.appearance" on
// the session bus: read once, asynchronously, at creation and then followed
// through the portal's SettingChanged signal. Without a bus or a portal it
// stays at noPreference, with one log line.
class PortalColorScheme final : public DesktopColorScheme {
    Q_OBJECT
public:
    explicit PortalColorScheme(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~PortalColorScheme() override;

    ColorScheme colorScheme() const override { return scheme_; }

    // The portal's value (an unsigned number, possibly wrapped in variants):
    // 1 dark, 2 light, anything else no preference.
    static ColorScheme fromPortalValue(const QVariant& value);

private slots:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    void read(const QString& method);
    void readFinished(QDBusPendingCallWatcher* call, const QString& method);
    void set(ColorScheme scheme);

    QDBusConnection bus_;
    bool subscribed_ = false;
    ColorScheme scheme_ = ColorScheme::noPreference;
};

}  // namespace alignetta
