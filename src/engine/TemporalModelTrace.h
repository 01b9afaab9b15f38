#pragma once

#include <QByteArray>
#include <QString>

namespace alignetta::temporal {

enum class TraceWrite {
    appended,  // added to the end of our own existing file
    created,   // a new owner-only file holding just this line
    refused,   // a symbolic link, not a regular file, or owned by another user
    failed,    // any other file error; the line is lost
};

// Appends one line to the trace file at a fixed path in the shared temporary
// folder. The path may be planted by another user, so a symbolic link is never
// followed, a file owned by someone else is left alone, and a new file is
// created owner-only and appears with its first line complete (written to a
// private temporary file, then linked into place without replacing anything).
TraceWrite appendTraceLine(const QString& path, const QByteArray& line);

}  // namespace alignetta::temporal
