#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace alignetta {

// Small typed key-value store for device-level values, kept in an INI file
// ($XDG_CONFIG_HOME/Alignetta/Alignetta.conf for the standard instance).
// An absent key and a key holding an empty value are different. Safe to use
// from any thread; every write reaches the file before it returns.
class UserDefaults {
public:
    explicit UserDefaults(const QString& filePath);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's own instance.
    static UserDefaults& standard();

    std::optional<QString> string(const QString& key) const;
    void setString(const QString& key, const QString& value);

    std::optional<QByteArray> data(const QString& key) const;
    void setData(const QString& key, const QByteArray& value);

    // false when absent, like the platform's bool lookup.
    bool boolValue(const QString& key) const;
    std::optional<bool> optionalBool(const QString& key) const;
    void setBool(const QString& key, bool value);

    std::optional<QStringList> stringArray(const QString& key) const;
    void setStringArray(const QString& key, const QStringList& value);

    // Values returned for keys that were never written.
    void registerDefaults(const QVariantMap& defaults);

    bool contains(const QString& key) const;
    void remove(const QString& key);

    QString filePath() const;

private:
    std::optional<QVariant> value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);

    mutable std::mutex mutex_;
    std::unique_ptr<QSettings> settings_;
    QVariantMap registeredDefaults_;
};

}  // namespace alignetta
