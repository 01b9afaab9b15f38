#pragma once

#include "authflow/AuthLocalStorage.h"
#include "authflow/FileAuthLocalStorage.h"
#include "authflow/WrappingKeyProvider.h"

#include <memory>
#include <mutex>

namespace alignetta::authflow {

// One sealed value as kept on disk (JSON, the byte fields in Base64).
struct EncryptedAuthEnvelope {
    int version = 1;
    QByteArray nonce;       // 12 bytes
    QByteArray ciphertext;  // as long as the plain value
    QByteArray tag;         // 16 bytes
};

// A failure of the cipher itself (for instance a key of a length AES does not
// take) while sealing a value.
class SealingError : public std::exception {
public:
    explicit SealingError(QString reason) : reason_(std::move(reason)), utf8_(reason_.toUtf8()) {}
    QString description() const { return reason_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString reason_;
    QByteArray utf8_;
};

// A session store that seals every value with AES-GCM under a wrapping key
// from the key provider and keeps the envelopes through a plain file store.
// Plain session files that it meets are sealed in place; plain session files
// in an older folder are deleted. A file that cannot be opened (tampered,
// wrong key, unknown form) is removed and reported, never returned.
// Operations run one at a time, synchronously on the caller's thread.
class EncryptedFileAuthLocalStorage : public AuthLocalStorage {
public:
    EncryptedFileAuthLocalStorage(FileAuthLocalStorage fileStorage, std::optional<FileAuthLocalStorage> legacyStorage,
                                  std::shared_ptr<WrappingKeyProvider> keyProvider);

    void store(const QString& key, const QByteArray& value) override;
    std::optional<QByteArray> retrieve(const QString& key) override;
    void remove(const QString& key) override;

    // Internal steps, public for tests.
    QByteArray seal(const QByteArray& plain);
    QByteArray open(const EncryptedAuthEnvelope& envelope, const QString& key);
    static std::optional<EncryptedAuthEnvelope> decodeEnvelope(const QByteArray& bytes);
    static QByteArray encodeEnvelope(const EncryptedAuthEnvelope& envelope);
    static bool looksLikePlainSession(const QByteArray& bytes);
    void sweepLegacyStore();

private:
    void removeQuietly(const QString& key);

    std::mutex queue_;
    FileAuthLocalStorage fileStorage_;
    std::optional<FileAuthLocalStorage> legacyStorage_;
    std::shared_ptr<WrappingKeyProvider> keyProvider_;
};

}  // namespace alignetta::authflow
