/*
 * Keeps a 32-byte random wrapping key in the system keychain through QtKeychain. Every keychain
 * job runs on a worker thread owned by the provider, while the caller's thread blocks for its
 * outcome up to a timeout. loadOrCreateKey reads first, and only when nothing is stored does it
 * take a per-user file lock, read again, write fresh random bytes and read them back, so racing
 * processes settle on one stored key. Failures and timeouts become AuthStorageError with a read,
 * write or delete code. A missing entry means nothing on read and success on delete.
 */
#include "authflow/AuthModels.h"
#include "authflow/WrappingKeyProvider.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QFile>
#include <QThread>

#include <qt6keychain/keychain.h>
#include <openssl/rand.h>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace alignetta::authflow {

namespace {

using StorageCode = AuthStorageError::Code;

// How long a keychain call may take before it counts as failed; the keychain
// never prompts, so anything this slow is a broken service.
constexpr auto kKeychainTimeout = std::chrono::seconds(30);

struct JobOutcome {
    // Defaults to OtherError, so the empty outcome returned on timeout reads as a failed job.
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Runs one keychain job on the worker thread and waits for its end.
template <typename MakeJob>
JobOutcome runJob(QObject* context, MakeJob makeJob) {
    // The promise is shared because the finished handler runs on the worker thread and may fire
    // after runJob has already returned on timeout. The shared pointer keeps the promise alive for
    // that late call.
    auto promise = std::make_shared<std::promise<JobOutcome>>();
    std::future<JobOutcome> future = promise->get_future();
    // The lambda runs on the thread that owns context, so the job is created, connected and
    // started there rather than on the waiting caller's thread.
    QMetaObject::invokeMethod(context, [promise, makeJob] {
        QKeychain::Job* job = makeJob();
        job->setAutoDelete(true);
        // Turns off any plain-text fallback storage, so a keychain that is not available fails
        // instead of writing elsewhere.
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* finished) {
            JobOutcome outcome;
            outcome.error = finished->error();
            // Only read jobs carry data. For writes and deletes the data stays empty and only the
            // error code matters.
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) outcome.data = read->binaryData();
            promise->set_value(outcome);
        });
        job->start();
    });
    // On timeout the caller gets the default OtherError outcome. The job may still finish later,
    // setting a promise that nobody waits on any more.
    if (future.wait_for(kKeychainTimeout) != std::future_status::ready) return JobOutcome{};
    return future.get();
}

// Holds an exclusive lock on a file while alive, shared by all processes of
// this user; without a usable file it holds nothing (creation then runs unguarded).
class CreationLock {
public:
    // An empty path means no lock at all. O_NOFOLLOW refuses a link as the final path component,
    // and a new file is created with mode 0600.
    explicit CreationLock(const QString& path) {
        if (path.isEmpty()) return;
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        // flock blocks until the exclusive lock is granted and is retried when a signal interrupts
        // it. Any other error closes the file and leaves the object holding no lock.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~CreationLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    CreationLock(const CreationLock&) = delete;
    CreationLock& operator=(const CreationLock&) = delete;

private:
    int fd_ = -1;
};

QString defaultLockFilePath(const QString& service, const QString& account) {
    const QString folder = paths::privateTemporaryDirectory();
    if (folder.isEmpty()) return {};
    // Names the lock after the first 16 hex digits of a SHA-256 over service, a newline and
    // account, so each service and account pair has its own lock file. An empty temporary folder
    // yields an empty path, which means no lock.
    const QByteArray name = QCryptographicHash::hash((service + QLatin1Char('\n') + account).toUtf8(),
                                                     QCryptographicHash::Sha256)
                                .toHex()
                                .left(16);
    return folder + QStringLiteral("/keychain-") + QString::fromLatin1(name) + QStringLiteral(".lock");
}

}  // namespace

// A non-empty lockFilePath is used as given. An empty one falls back to the default derived from
// service and account.
KeychainWrappingKeyProvider::KeychainWrappingKeyProvider(QString service, QString account, QString lockFilePath)
    : service_(std::move(service)),
      account_(std::move(account)),
      lockFilePath_(lockFilePath.isEmpty() ? defaultLockFilePath(service_, account_) : std::move(lockFilePath)),
      thread_(std::make_unique<QThread>()) {
    thread_->setObjectName(QStringLiteral("Alignetta.AuthFlow.keychain"));
    // context_ has no parent and lives on the worker thread. It is deleted through deleteLater
    // once that thread finishes.
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, context_, &QObject::deleteLater);
    thread_->start();
}

KeychainWrappingKeyProvider::~KeychainWrappingKeyProvider() {
    // Stops the worker's event loop and waits for the thread to end before the thread object is
    // destroyed with the provider.
    thread_->quit();
    thread_->wait();
}

std::optional<QByteArray> KeychainWrappingKeyProvider::loadKey() { return readItem(); }

QByteArray KeychainWrappingKeyProvider::loadOrCreateKey() {
    // The first read needs no lock. The lock is only taken when the key is absent.
    if (auto existing = readItem()) return *existing;
    const CreationLock lock(lockFilePath_);
    // Another process may have created the key while we waited for the lock.
    if (auto existing = readItem()) return *existing;
    writeItem(generateKeyBytes());
    // The key is read back after the write, so the caller receives exactly what the keychain
    // holds. An empty read-back throws as a failed write.
    if (auto stored = readItem()) return *stored;
    throw AuthStorageError(StorageCode::keychainWriteFailed);
}

void KeychainWrappingKeyProvider::deleteKey() { deleteItem(); }

std::optional<QByteArray> KeychainWrappingKeyProvider::readItem() {
    // Copies service and account into the lambda because it runs on the worker thread, which then
    // never reads the provider's members.
    const QString service = service_, account = account_;
    const JobOutcome outcome = runJob(context_, [service, account] {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
    });
    // Only EntryNotFound means "no key". Every other error, including a timeout, throws a read
    // failure.
    if (outcome.error == QKeychain::EntryNotFound) return std::nullopt;
    if (outcome.error != QKeychain::NoError) throw AuthStorageError(StorageCode::keychainReadFailed);
    return outcome.data;
}

void KeychainWrappingKeyProvider::writeItem(const QByteArray& key) {
    const QString service = service_, account = account_;
    const JobOutcome outcome = runJob(context_, [service, account, key] {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(account);
        job->setBinaryData(key);
        return job;
    });
    if (outcome.error != QKeychain::NoError) throw AuthStorageError(StorageCode::keychainWriteFailed);
}

void KeychainWrappingKeyProvider::deleteItem() {
    const QString service = service_, account = account_;
    const JobOutcome outcome = runJob(context_, [service, account] {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(account);
        return job;
    });
    // Deleting a key that is not there counts as success.
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw AuthStorageError(StorageCode::keychainDeleteFailed);
}

QByteArray KeychainWrappingKeyProvider::generateKeyBytes() {
    // 32 bytes come from OpenSSL's RAND_bytes. If the generator fails, that is reported as a write
    // failure, since no key can be stored.
    QByteArray bytes(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()) != 1)
        throw AuthStorageError(StorageCode::keychainWriteFailed);
    return bytes;
}

}  // namespace alignetta::authflow
