#pragma once

#include "authflow/AuthLocalStorage.h"

#include <QList>
#include <QUrl>

namespace alignetta::authflow {

// One file per key in a folder of its own; the bytes are kept as given.
// Files are owner-only from their first byte and replaced atomically, the
// folder is created owner-only. Holds no state besides the folder, so copies
// address the same files. Failures throw FileStorageError; nothing is logged
// (the values are session tokens).
class FileAuthLocalStorage : public AuthLocalStorage {
public:
    // The folder `storageNamespace` inside the application's data folder.
    explicit FileAuthLocalStorage(const QString& storageNamespace);
    // A store in the given folder (tests, the encrypted store's folders).
    static FileAuthLocalStorage inDirectory(const QString& directoryPath);

    QUrl directoryURL() const { return QUrl::fromLocalFile(directory_); }
    QString directoryPath() const { return directory_; }

    void store(const QString& key, const QByteArray& value) override;
    std::optional<QByteArray> retrieve(const QString& key) override;
    void remove(const QString& key) override;

    // The entries with the extension "bin" now in the folder, hidden ones
    // included, in listing order; empty when the folder does not exist.
    QList<QUrl> storedFileURLs() const;

    // The key's file: every "/" becomes "_", then ".bin" is appended.
    QUrl fileURL(const QString& key) const;
    QString filePath(const QString& key) const;

private:
    struct DirectoryTag {};
    FileAuthLocalStorage(DirectoryTag, QString directory) : directory_(std::move(directory)) {}

    QString directory_;
};

}  // namespace alignetta::authflow
