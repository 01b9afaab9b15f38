/*
 * Keeps typed values in an INI file through QSettings, guarded by one mutex, and syncs after every
 * write. Strings are stored with an "s:" prefix and string lists as "a:" followed by compact JSON,
 * so each reader accepts only its own kind; byte arrays and booleans go in as plain QVariants.
 * Keys are escaped before they reach QSettings. Registered defaults live only in memory under the
 * raw key and answer only when the file has no value. The file is created owner-only before
 * QSettings opens it.
 */
#include "platform/UserDefaults.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSettings>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace alignetta {

namespace {
// Values carry their type in a prefix so that a string never reads back as a
// list or as data, whatever it contains.
const QString kStringPrefix = QStringLiteral("s:");
// After this prefix comes a compact JSON array of strings.
const QString kArrayPrefix = QStringLiteral("a:");
// QSettings treats '/' and '\' as group separators; keys are opaque to us.
QString storageKey(const QString& key) {
    QString escaped = key;
    // '%' is escaped first so that a key already containing "%2F" becomes "%252F" and cannot
    // collide with an escaped '/'. For example, "a/b" becomes "a%2Fb" and "a%2Fb" becomes
    // "a%252Fb".
    escaped.replace(QLatin1Char('%'), QStringLiteral("%25"));
    escaped.replace(QLatin1Char('/'), QStringLiteral("%2F"));
    escaped.replace(QLatin1Char('\\'), QStringLiteral("%5C"));
    return escaped;
}

// The file holds the saved sign-in (user id, e-mail), so it is owner-only from
// its first byte: created 0600 in a 0700 folder, an older readable one
// tightened. QSettings replaces the file atomically and keeps these rights.
QString preparePrivateFile(const QString& filePath) {
    const QString folder = QFileInfo(filePath).absolutePath();
    paths::ensurePrivateDirectory(folder);
    const QByteArray name = QFile::encodeName(filePath);
    // O_EXCL makes this succeed only when it creates a new file, and O_NOFOLLOW refuses a symlink
    // in the final path component; the new file gets mode 0600.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return filePath;
    }
    struct stat info {};
    // lstat does not follow a symlink, and only a regular file with any group or other bit set is
    // changed: 0644 becomes 0600.
    if (::lstat(name.constData(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        ::chmod(name.constData(), info.st_mode & S_IRWXU);
    }
    // The path is returned even if the chmod fails; QSettings opens it regardless.
    return filePath;
}
}  // namespace

UserDefaults::UserDefaults(const QString& filePath)
    : settings_(std::make_unique<QSettings>(preparePrivateFile(filePath), QSettings::IniFormat)) {}

UserDefaults::~UserDefaults() = default;

UserDefaults& UserDefaults::standard() {
    // A function-local static is built once, on the first call, and C++ makes that initialization
    // thread-safe.
    static UserDefaults instance([] {
        // Our own folder may predate owner-only creation: close it to others too.
        const QString folder = paths::configurationDirectory();
        // Only a real directory is tightened, to 0700; a symlink at that path is left alone.
        if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink()) {
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        return QDir(folder).filePath(QStringLiteral("Alignetta.conf"));
    }());
    return instance;
}

QString UserDefaults::filePath() const { return settings_->fileName(); }

std::optional<QVariant> UserDefaults::value(const QString& key) const {
    std::lock_guard lock(mutex_);
    const QString stored = storageKey(key);
    // A value in the file takes precedence over a registered default. Defaults are looked up under
    // the raw, unescaped key.
    if (settings_->contains(stored)) return settings_->value(stored);
    auto registered = registeredDefaults_.constFind(key);
    if (registered != registeredDefaults_.constEnd()) return *registered;
    return std::nullopt;
}

void UserDefaults::setValue(const QString& key, const QVariant& value) {
    std::lock_guard lock(mutex_);
    settings_->setValue(storageKey(key), value);
    // sync() after each write is what makes a write reach the file before the call returns.
    settings_->sync();
}

std::optional<QString> UserDefaults::string(const QString& key) const {
    auto stored = value(key);
    if (!stored) return std::nullopt;
    if (stored->typeId() == QMetaType::QString) {
        const QString text = stored->toString();
        // A string without the prefix reads as absent. A stored "s:" reads back as the empty
        // string, which is distinct from absent.
        if (text.startsWith(kStringPrefix)) return text.mid(kStringPrefix.size());
        return std::nullopt;
    }
    return std::nullopt;
}

void UserDefaults::setString(const QString& key, const QString& value) { setValue(key, kStringPrefix + value); }

std::optional<QByteArray> UserDefaults::data(const QString& key) const {
    auto stored = value(key);
    // Only a value that reads back as QByteArray counts as data; anything else gives nullopt.
    if (!stored || stored->typeId() != QMetaType::QByteArray) return std::nullopt;
    return stored->toByteArray();
}

void UserDefaults::setData(const QString& key, const QByteArray& value) { setValue(key, value); }

std::optional<bool> UserDefaults::optionalBool(const QString& key) const {
    auto stored = value(key);
    if (!stored) return std::nullopt;
    // A Bool type appears for a registered default or a value written in this session. After a
    // reload, the INI text is matched below.
    if (stored->typeId() == QMetaType::Bool) return stored->toBool();
    // INI files read booleans back as the texts "true" and "false".
    const QString text = stored->toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
    return std::nullopt;
}

bool UserDefaults::boolValue(const QString& key) const { return optionalBool(key).value_or(false); }

void UserDefaults::setBool(const QString& key, bool value) { setValue(key, value); }

std::optional<QStringList> UserDefaults::stringArray(const QString& key) const {
    auto stored = value(key);
    if (!stored) return std::nullopt;
    // A QStringList can come from a registered default that was given as a list.
    if (stored->typeId() == QMetaType::QStringList) return stored->toStringList();
    const QString text = stored->toString();
    if (!text.startsWith(kArrayPrefix)) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(text.mid(kArrayPrefix.size()).toUtf8());
    if (!document.isArray()) return std::nullopt;
    QStringList result;
    // Every element must be a string, or the whole read fails: "a:[\"x\",1]" gives nullopt.
    for (const auto& element : document.array()) {
        if (!element.isString()) return std::nullopt;
        result.append(element.toString());
    }
    return result;
}

void UserDefaults::setStringArray(const QString& key, const QStringList& value) {
    // An empty list is stored as "a:[]" and reads back as an empty list, not as absent.
    const QByteArray json = QJsonDocument(QJsonArray::fromStringList(value)).toJson(QJsonDocument::Compact);
    setValue(key, kArrayPrefix + QString::fromUtf8(json));
}

void UserDefaults::registerDefaults(const QVariantMap& defaults) {
    std::lock_guard lock(mutex_);
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        QVariant v = it.value();
        // String defaults get the same prefix as written strings so that string() accepts them;
        // other types are kept as given.
        if (v.typeId() == QMetaType::QString) v = kStringPrefix + v.toString();
        registeredDefaults_.insert(it.key(), v);
    }
}

bool UserDefaults::contains(const QString& key) const {
    std::lock_guard lock(mutex_);
    // Only the file is consulted, so a key that has only a registered default reports false.
    return settings_->contains(storageKey(key));
}

void UserDefaults::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    // Once the key is removed, value() falls back to any registered default again.
    settings_->remove(storageKey(key));
    settings_->sync();
}

}  // namespace alignetta
