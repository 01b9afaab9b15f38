#include "authflow/AuthModels.h"
#include "authflow/WrappingKeyProvider.h"

#include <QThread>

#include <qt6keychain/keychain.h>
#include <openssl/rand.h>

#include <chrono>
#include <future>

namespace alignetta::authflow {

namespace {

using StorageCode = AuthStorageError::Code;

// How long a keychain call may take before it counts as failed; the keychain
// never prompts, so anything this slow is a broken service.
constexpr auto kKeychainTimeout = std::chrono::seconds(30);

struct JobOutcome {
    QKeychain::Error error = QKeychain::OtherError;
    QByteArray data;
};

// Runs one keychain job on the worker thread and waits for its end.
template <typename MakeJob>
JobOutcome runJob(QObject* context, MakeJob makeJob) {
    auto promise = std::make_shared<std::promise<JobOutcome>>();
    std::future<JobOutcome> future = promise->get_future();
    QMetaObject::invokeMethod(context, [promise, makeJob] {
        QKeychain::Job* job = makeJob();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* finished) {
            JobOutcome outcome;
            outcome.error = finished->error();
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(finished)) outcome.data = read->binaryData();
            promise->set_value(outcome);
        });
        job->start();
    });
    if (future.wait_for(kKeychainTimeout) != std::future_status::ready) return JobOutcome{};
    return future.get();
}

}  // namespace

KeychainWrappingKeyProvider::KeychainWrappingKeyProvider(QString service, QString account)
    : service_(std::move(service)), account_(std::move(account)), thread_(std::make_unique<QThread>()) {
    thread_->setObjectName(QStringLiteral("Alignetta.AuthFlow.keychain"));
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, context_, &QObject::deleteLater);
    thread_->start();
}

KeychainWrappingKeyProvider::~KeychainWrappingKeyProvider() {
    thread_->quit();
    thread_->wait();
}

std::optional<QByteArray> KeychainWrappingKeyProvider::loadKey() {
    const QString service = service_, account = account_;
    const JobOutcome outcome = runJob(context_, [service, account] {
        auto* job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
    });
    if (outcome.error == QKeychain::EntryNotFound) return std::nullopt;
    if (outcome.error != QKeychain::NoError) throw AuthStorageError(StorageCode::keychainReadFailed);
    return outcome.data;
}

QByteArray KeychainWrappingKeyProvider::loadOrCreateKey() {
    if (auto existing = loadKey()) return *existing;
    const QByteArray key = generateKeyBytes();
    const QString service = service_, account = account_;
    const JobOutcome outcome = runJob(context_, [service, account, key] {
        auto* job = new QKeychain::WritePasswordJob(service);
        job->setKey(account);
        job->setBinaryData(key);
        return job;
    });
    if (outcome.error != QKeychain::NoError) throw AuthStorageError(StorageCode::keychainWriteFailed);
    // The keychain replaces an item instead of refusing a duplicate, so read the
    // item back: when another writer saved its key meanwhile, the last one
    // written is the one everybody uses from now on.
    if (auto stored = loadKey()) return *stored;
    throw AuthStorageError(StorageCode::keychainWriteFailed);
}

void KeychainWrappingKeyProvider::deleteKey() {
    const QString service = service_, account = account_;
    const JobOutcome outcome = runJob(context_, [service, account] {
        auto* job = new QKeychain::DeletePasswordJob(service);
        job->setKey(account);
        return job;
    });
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        throw AuthStorageError(StorageCode::keychainDeleteFailed);
}

QByteArray KeychainWrappingKeyProvider::generateKeyBytes() {
    QByteArray bytes(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size()) != 1)
        throw AuthStorageError(StorageCode::keychainWriteFailed);
    return bytes;
}

}  // namespace alignetta::authflow
