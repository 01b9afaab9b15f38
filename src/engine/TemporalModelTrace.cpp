#include "engine/TemporalModelTrace.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace alignetta::temporal {

namespace {

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

// Appends to the file at path, which is expected to exist. O_NONBLOCK keeps a
// planted FIFO from blocking the open; the type check then refuses it.
TraceWrite appendToExisting(const QByteArray& path, const QByteArray& line) {
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ELOOP) return TraceWrite::refused;
        return TraceWrite::failed;
    }
    struct stat status {};
    TraceWrite result = TraceWrite::appended;
    if (::fstat(fd, &status) != 0) {
        result = TraceWrite::failed;
    } else if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) {
        result = TraceWrite::refused;
    } else if (!writeAll(fd, line)) {
        result = TraceWrite::failed;
    }
    ::close(fd);
    return result;
}

}  // namespace

TraceWrite appendTraceLine(const QString& path, const QByteArray& line) {
    const QByteArray native = QFileInfo(path).absoluteFilePath().toLocal8Bit();
    struct stat status {};
    if (::lstat(native.constData(), &status) == 0) {
        if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid()) return TraceWrite::refused;
        return appendToExisting(native, line);  // checks again on the opened file
    }
    if (errno != ENOENT) return TraceWrite::failed;

    // A fresh file: write the line to a private temporary file beside it, then
    // link it into place. link never replaces an entry that appeared meanwhile;
    // then the line is appended to that one (if it is ours) instead.
    QByteArray pattern = native + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) return TraceWrite::failed;
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && writeAll(fd, line);
    ::close(fd);
    TraceWrite result = TraceWrite::failed;
    if (written) {
        if (::link(pattern.constData(), native.constData()) == 0) {
            result = TraceWrite::created;
        } else if (errno == EEXIST) {
            result = appendToExisting(native, line);
        } else {
            // A file system without hard links: create the file exclusively.
            const int direct = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                      S_IRUSR | S_IWUSR);
            if (direct >= 0) {
                result = writeAll(direct, line) ? TraceWrite::created : TraceWrite::failed;
                ::close(direct);
            }
        }
    }
    ::unlink(pattern.constData());
    return result;
}

}  // namespace alignetta::temporal
