/*
 * Turns the Qt standard locations and the XDG and ALIGNETTA_MODELS_DIR environment variables into
 * the application's folders. applicationSupportDirectory and privateTemporaryDirectory create
 * their folder through ensurePrivateDirectory, and privateTemporaryDirectory then checks with
 * lstat what is actually there. The model functions only compute paths: modelPath walks the list
 * from modelSearchDirectories, whose first entry is modelsDirectory, and onnxModelPath builds on
 * modelPath.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace alignetta::paths {

namespace {
const QString kApplicationFolder = QStringLiteral("Alignetta");
}

// An existing folder counts as success and its permissions are left as they are; only a folder
// made by this call gets 0700.
bool ensurePrivateDirectory(const QString& path) {
    QDir dir(path);
    if (dir.exists()) return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    // When mkdir fails but the folder exists now, for instance because another process made it
    // meanwhile, that counts as success too, with whatever mode the folder was made with.
    if (!QDir().mkdir(path)) return QDir(path).exists();
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool setExcludedFromBackup(const QString& filePath) {
    static constexpr char kValue[] = "false";
    // sizeof kValue - 1 leaves out the terminating NUL, so the attribute holds the 5 bytes of
    // false; flags 0 creates the attribute or replaces it.
    return ::setxattr(QFile::encodeName(filePath).constData(), "user.xdg.robots.backup", kValue, sizeof kValue - 1, 0) == 0;
}

QString applicationSupportDirectory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString path = QDir(base).filePath(kApplicationFolder);
    // The result is not checked: the path is returned whether or not the folder could be made.
    ensurePrivateDirectory(path);
    return path;
}

QString configurationDirectory() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(base).filePath(kApplicationFolder);
}

QString modelsDirectory() {
    const QString override = qEnvironmentVariable("ALIGNETTA_MODELS_DIR");
    if (!override.isEmpty()) return QDir::cleanPath(override);
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // Like the XDG rule, a relative value is ignored.
    if (cache.isEmpty() || QDir::isRelativePath(cache)) cache = QDir::homePath() + QStringLiteral("/.cache");
    // With XDG_CACHE_HOME unset and home /home/u this gives /home/u/.cache/Alignetta/models.
    return QDir::cleanPath(cache + QLatin1Char('/') + kApplicationFolder + QStringLiteral("/models"));
}

QStringList modelSearchDirectories() {
    if (!qEnvironmentVariable("ALIGNETTA_MODELS_DIR").isEmpty()) return {modelsDirectory()};
    QStringList folders{modelsDirectory()};
    const QString installed = QStringLiteral("alignetta/models");
    for (const QString& data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir::cleanPath(data + QLatin1Char('/') + installed);
    // An install under a prefix that XDG_DATA_DIRS does not name.
    const QString binary = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    // A binary in /opt/a/bin gives /opt/a/share/alignetta/models once cleanPath has resolved the
    // .. segment.
    if (!binary.isEmpty()) folders << QDir::cleanPath(binary + QStringLiteral("/../share/") + installed);
    // Duplicates are dropped after their first occurrence, so the search order stays as built.
    folders.removeDuplicates();
    return folders;
}

QString modelPath(const QString& relativePath) {
    const QStringList folders = modelSearchDirectories();
    for (const QString& folder : folders) {
        const QString candidate = folder + QLatin1Char('/') + relativePath;
        if (QFileInfo::exists(candidate)) return candidate;
    }
    // folders always starts with modelsDirectory(), so first() has an element.
    return folders.first() + QLatin1Char('/') + relativePath;
}

std::string onnxModelPath(const QString& resourceName) {
    return QFile::encodeName(modelPath(resourceName + QStringLiteral(".onnx"))).toStdString();
}

QString temporaryDirectory() {
    QString path = QDir::tempPath();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    return path;
}

QString privateTemporaryDirectory() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString path = (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
                             ? runtime + QLatin1Char('/') + kApplicationFolder
                             : temporaryDirectory() + QLatin1Char('/') + kApplicationFolder + QLatin1Char('-') +
                                   QString::number(::getuid());
    ensurePrivateDirectory(path);
    // Someone else may have made the folder first in a shared place: only a
    // real folder of ours that nobody else can enter is used.
    struct stat status {};
    const QByteArray native = QFile::encodeName(path);
    // lstat does not follow links, so a link to a folder fails S_ISDIR; any group or other
    // permission bit refuses the folder, e.g. mode 0755 fails and 0700 passes.
    if (::lstat(native.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid() ||
        (status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return {};
    return path;
}

}  // namespace alignetta::paths
