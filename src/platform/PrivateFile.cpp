/*
 * Reads and writes small files through file descriptors, checking the owner and type of what was
 * actually opened rather than what the path names.
 */
#include "platform/PrivateFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace alignetta::privatefile {

std::optional<QByteArray> readOwnFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps the open of a FIFO
    // from waiting for a writer.
    const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    // fstat checks the opened descriptor itself, so the checks apply to exactly what will be read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid()) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray content;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0) break;
        content.append(buffer, count);
    }
    ::close(fd);
    return content;
}

bool writeOwnFileAtomically(const QString& path, const QByteArray& data) {
    const QByteArray native = QFile::encodeName(path);
    struct stat existing {};
    // A missing target passes; lstat sees a planted link itself, and a link or file owned by
    // another user is refused.
    if (::lstat(native.constData(), &existing) == 0 && existing.st_uid != ::getuid()) return false;

    const QFileInfo info(path);
    // E.g. /tmp/settings gives the pattern /tmp/.settings.XXXXXX, which mkstemp fills in place.
    QByteArray pattern = QFile::encodeName(info.absolutePath() + QLatin1Char('/') + QLatin1Char('.') + info.fileName() +
                                           QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(pattern.data());  // O_EXCL: never an existing file or link
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    const char* bytes = data.constData();
    qsizetype left = data.size();
    while (ok && left > 0) {
        const ssize_t written = ::write(fd, bytes, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        bytes += written;
        left -= written;
    }
    if (::close(fd) != 0) ok = false;
    // rename replaces the target in one step; on any failure the temporary file is removed.
    if (ok && ::rename(pattern.constData(), native.constData()) == 0) return true;
    ::unlink(pattern.constData());
    return false;
}

bool removeFile(const QString& path) { return ::unlink(QFile::encodeName(path).constData()) == 0; }

}  // namespace alignetta::privatefile
