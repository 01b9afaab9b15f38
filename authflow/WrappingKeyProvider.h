#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

class QThread;
class QObject;

namespace alignetta::authflow {

// The source of the key that seals the encrypted session files. Failures
// throw AuthStorageError.
class WrappingKeyProvider {
public:
    virtual ~WrappingKeyProvider() = default;
    // The saved key, or a new 256-bit key that is saved first.
    virtual QByteArray loadOrCreateKey() = 0;
    // The saved key, or nothing when none has been saved.
    virtual std::optional<QByteArray> loadKey() = 0;
    // Forgets the saved key (a missing key is not an error).
    virtual void deleteKey() = 0;
};

// The key as one item of the desktop keychain (Secret Service or KWallet via
// qtkeychain), identified by (service, account); the item holds the raw key
// bytes. Never falls back to a plain file. The keychain calls run on a worker
// thread of the provider's own while the caller waits, so no event of the
// caller's thread is handled in the meantime.
//
// The first key written wins: the keychain replaces an item instead of
// refusing a second one, so two processes creating the key at once would each
// seal with their own. Creating therefore happens under an exclusive lock on
// a file shared by all our processes: read, write only when no key exists,
// read back and use what is stored.
class KeychainWrappingKeyProvider : public WrappingKeyProvider {
public:
    // `lockFilePath`: the lock file for creating the key; by default one named
    // after (service, account) in the private temporary folder.
    KeychainWrappingKeyProvider(QString service, QString account, QString lockFilePath = {});
    ~KeychainWrappingKeyProvider() override;

    QString service() const { return service_; }
    QString account() const { return account_; }

    QByteArray loadOrCreateKey() override;
    std::optional<QByteArray> loadKey() override;
    void deleteKey() override;

    // 32 bytes from the system's secure random generator; throws
    // AuthStorageError(keychainWriteFailed) when it fails.
    static QByteArray generateKeyBytes();

protected:
    // The keychain item itself (tests stand in for the keychain here). Each
    // throws AuthStorageError on failure; a missing item reads as nothing.
    virtual std::optional<QByteArray> readItem();
    virtual void writeItem(const QByteArray& key);
    virtual void deleteItem();

private:
    QString service_;
    QString account_;
    QString lockFilePath_;
    std::unique_ptr<QThread> thread_;
    QObject* context_ = nullptr;  // lives on thread_
};

}  // namespace alignetta::authflow
