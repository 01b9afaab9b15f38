#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace alignetta::privatefile {

// Small files with fixed names in shared folders (the temporary folder), where
// another user may have planted a link or a file of his own under the name.

// The whole content of the file when it is a regular file owned by this user;
// absent when it is missing, a symbolic link, owned by someone else or
// unreadable. Never follows a link.
std::optional<QByteArray> readOwnFile(const QString& path);

// Writes the bytes to a fresh owner-only (0600) file beside the target and
// renames it over the target, so readers see the old or the new content and a
// link planted at the path is replaced, never followed. Refuses (false) when
// the path holds something that another user owns, or when any step fails;
// the target is then left as it was.
bool writeOwnFileAtomically(const QString& path, const QByteArray& data);

// Removes the file (a link is removed itself, its target untouched). False when
// nothing was removed.
bool removeFile(const QString& path);

}  // namespace alignetta::privatefile
