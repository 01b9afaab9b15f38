#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <optional>

namespace alignetta::authflow {

// Where the auth client keeps its session between runs. Every operation may
// throw (the implementation's own error type, derived from std::exception).
class AuthLocalStorage {
public:
    virtual ~AuthLocalStorage() = default;
    virtual void store(const QString& key, const QByteArray& value) = 0;
    virtual std::optional<QByteArray> retrieve(const QString& key) = 0;
    virtual void remove(const QString& key) = 0;
};

// A file-system failure of a session store: what was attempted, on which file,
// and the system's reason.
class FileStorageError : public std::exception {
public:
    FileStorageError(QString operation, QString path, QString reason)
        : description_(QStringLiteral("Could not %1 \"%2\": %3").arg(operation, path, reason)),
          utf8_(description_.toUtf8()) {}
    QString description() const { return description_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString description_;
    QByteArray utf8_;
};

}  // namespace alignetta::authflow
