/*
 * Keeps one file per key in a single folder. filePath maps each key to a file name, and every
 * write goes through writeAtomically, which fills an owner-only temporary file beside the target,
 * syncs it and renames it over the target. A read of a missing file returns nothing, a removal of
 * a missing file counts as done, and every other failure throws FileStorageError. storedFileURLs
 * lists the folder by the same extension rule as hasBinExtension. The folder path is the only
 * state, so instances on the same folder see the same files.
 */
#include "authflow/FileAuthLocalStorage.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace alignetta::authflow {

namespace {

// Converts an errno value into the system's message text, decoded from the local 8-bit encoding,
// for the FileStorageError reason.
QString systemReason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool hasBinExtension(const QString& name) {
    // Like a path extension: a leading dot alone starts a hidden name, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 yields false, so ".bin" alone counts as a hidden name, while "a.bin" (dot
    // at 1) matches. The comparison is case-sensitive, so "a.BIN" is not listed.
    return dot > 0 && name.mid(dot + 1) == QLatin1String("bin");
}

// Writes the bytes to a fresh owner-only file beside the target, flushes it to
// disk and renames it over the target, so that a reader sees the old or the new
// contents and nobody else ever sees any of it.
void writeAtomically(const QString& path, const QByteArray& value) {
    const QFileInfo info(path);
    // The temporary name is the target's name with a leading dot and six X's, which mkstemp
    // replaces in place. For example, "k.bin" gives ".k.bin.XXXXXX" in the same folder, so the
    // later rename stays within that folder.
    QByteArray pattern = QFile::encodeName(info.dir().filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".XXXXXX")));
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw FileStorageError(QStringLiteral("create a file for"), path, systemReason(errno));
    // Each failure after the temporary file exists closes the descriptor and unlinks the file
    // before throwing, so no partial copy remains. The lambda always ends by throwing.
    auto fail = [&](const QString& what, int error) {
        ::close(fd);
        ::unlink(pattern.constData());
        throw FileStorageError(what, path, systemReason(error));
    };
    // Sets owner read and write explicitly before any byte is written, whatever mode the file was
    // created with.
    if (::fchmod(fd, S_IRUSR | S_IWUSR) != 0) fail(QStringLiteral("protect"), errno);
    const char* data = value.constData();
    qsizetype left = value.size();
    // write may take fewer bytes than asked, so the loop advances by the count actually written. A
    // call interrupted by a signal is retried with the same pointer and length.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            fail(QStringLiteral("write"), errno);
        }
        data += written;
        left -= written;
    }
    // Syncs before the rename, so the name never points at a file whose data has not reached the
    // disk.
    if (::fsync(fd) != 0) fail(QStringLiteral("write"), errno);
    // After close the descriptor is gone whatever close reports, so only the temporary file is
    // unlinked here instead of going through fail.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        throw FileStorageError(QStringLiteral("write"), path, systemReason(error));
    }
    // rename replaces the target in one step, so a reader opens either the old file or the
    // complete new one.
    if (::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
        const int error = errno;
        ::unlink(pattern.constData());
        throw FileStorageError(QStringLiteral("replace"), path, systemReason(error));
    }
}

}  // namespace

FileAuthLocalStorage::FileAuthLocalStorage(const QString& storageNamespace)
    : directory_(QDir(paths::applicationSupportDirectory()).filePath(storageNamespace)) {}

FileAuthLocalStorage FileAuthLocalStorage::inDirectory(const QString& directoryPath) {
    return FileAuthLocalStorage(DirectoryTag{}, directoryPath);
}

QString FileAuthLocalStorage::filePath(const QString& key) const {
    QString name = key;
    // Only "/" is rewritten. For example, key "a/b" becomes "a_b.bin" inside the folder.
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return QDir(directory_).filePath(name + QStringLiteral(".bin"));
}

QUrl FileAuthLocalStorage::fileURL(const QString& key) const { return QUrl::fromLocalFile(filePath(key)); }

void FileAuthLocalStorage::store(const QString& key, const QByteArray& value) {
    // The folder must both pass ensurePrivateDirectory and be a directory. The reason given says
    // whether something else occupies the path or nothing could be created there.
    if (!paths::ensurePrivateDirectory(directory_) || !QFileInfo(directory_).isDir())
        throw FileStorageError(QStringLiteral("create the folder"), directory_,
                               QFileInfo::exists(directory_) ? QStringLiteral("not a folder")
                                                             : QStringLiteral("cannot be created"));
    writeAtomically(filePath(key), value);
}

std::optional<QByteArray> FileAuthLocalStorage::retrieve(const QString& key) {
    const QString path = filePath(key);
    // A missing file returns nothing. Any file that exists but cannot be opened or fully read
    // throws instead.
    if (!QFileInfo::exists(path)) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw FileStorageError(QStringLiteral("read"), path, file.errorString());
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) throw FileStorageError(QStringLiteral("read"), path, file.errorString());
    return bytes;
}

void FileAuthLocalStorage::remove(const QString& key) {
    const QString path = filePath(key);
    const QByteArray native = QFile::encodeName(path);
    // Calls unlink directly so that ENOENT can be told apart and treated as success. Any other
    // errno throws.
    if (::unlink(native.constData()) != 0 && errno != ENOENT)
        throw FileStorageError(QStringLiteral("delete"), path, systemReason(errno));
}

QList<QUrl> FileAuthLocalStorage::storedFileURLs() const {
    const QFileInfo info(directory_);
    // QFileInfo::exists follows links, so a dangling link is absent but still a link. It falls
    // through to the "not a folder" error instead of yielding an empty list.
    if (!info.exists() && !info.isSymLink()) return {};
    if (!info.isDir()) throw FileStorageError(QStringLiteral("list"), directory_, QStringLiteral("not a folder"));
    QDir dir(directory_);
    if (!dir.isReadable()) throw FileStorageError(QStringLiteral("list"), directory_, QStringLiteral("permission denied"));
    QList<QUrl> urls;
    // Hidden and system entries are included and the result is unsorted, so the order is whatever
    // the directory listing gives.
    const QStringList names =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QString& name : names)
        if (hasBinExtension(name)) urls.append(QUrl::fromLocalFile(dir.filePath(name)));
    return urls;
}

}  // namespace alignetta::authflow
