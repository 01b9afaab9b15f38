/*
 * Wraps a file-backed session store so that each value is written sealed with AES-GCM under a key
 * from the wrapping-key provider, inside a JSON envelope of version, nonce, ciphertext and tag.
 * Reading opens the envelope; a file still holding a plain session is resealed in place and
 * returned, and anything else unreadable is deleted before an AuthStorageError is thrown. After
 * each seal, a configured legacy store is swept of plain session files; store, retrieve and remove
 * all hold one lock.
 */
#include "authflow/EncryptedFileAuthLocalStorage.h"

#include "authflow/AuthModels.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace alignetta::authflow {

namespace {

using StorageCode = AuthStorageError::Code;
// The GCM nonce length, set explicitly below; each seal draws a fresh random nonce.
constexpr int kNonceSize = 12;
constexpr int kTagSize = 16;

// The key length picks the AES variant: 16, 24 or 32 bytes give AES-128, -192 or -256; any other
// size gives null, which sealing reports as an error and opening as no result.
const EVP_CIPHER* cipherForKey(const QByteArray& key) {
    switch (key.size()) {
    case 16: return EVP_aes_128_gcm();
    case 24: return EVP_aes_192_gcm();
    case 32: return EVP_aes_256_gcm();
    default: return nullptr;
    }
}

// Frees the OpenSSL context on every exit path, including the throws; ctx is null if allocation
// failed, which the callers test.
struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

auto* bytes(QByteArray& array) { return reinterpret_cast<unsigned char*>(array.data()); }
auto* bytes(const QByteArray& array) { return reinterpret_cast<const unsigned char*>(array.constData()); }

EncryptedAuthEnvelope sealWithKey(const QByteArray& key, const QByteArray& plain) {
    const EVP_CIPHER* cipher = cipherForKey(key);
    if (!cipher) throw SealingError(QStringLiteral("The wrapping key has an invalid size."));
    EncryptedAuthEnvelope envelope;
    envelope.nonce = QByteArray(kNonceSize, '\0');
    if (RAND_bytes(bytes(envelope.nonce), kNonceSize) != 1)
        throw SealingError(QStringLiteral("No random nonce could be generated."));
    // GCM adds no padding, so the ciphertext is as long as the plaintext; e.g. a 300-byte session
    // gives 300 bytes plus the separate 16-byte tag.
    envelope.ciphertext = QByteArray(plain.size(), '\0');
    envelope.tag = QByteArray(kTagSize, '\0');
    CipherContext c;
    int length = 0;
    bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, bytes(key), bytes(envelope.nonce)) == 1;
    // The update is skipped for empty input, so an empty value still seals to an empty ciphertext
    // with a valid tag.
    if (ok && !plain.isEmpty())
        ok = EVP_EncryptUpdate(c.ctx, bytes(envelope.ciphertext), &length, bytes(plain), plain.size()) == 1;
    int finalLength = 0;
    // The final step must come before reading the tag, which exists only once encryption is
    // finished.
    ok = ok && EVP_EncryptFinal_ex(c.ctx, bytes(envelope.ciphertext) + length, &finalLength) == 1 &&
         EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kTagSize, bytes(envelope.tag)) == 1;
    if (!ok) throw SealingError(QStringLiteral("The value could not be sealed."));
    return envelope;
}

// Nothing when the nonce or tag has the wrong size, the key is not an AES key,
// or the tag does not authenticate.
std::optional<QByteArray> openWithKey(const QByteArray& key, const EncryptedAuthEnvelope& envelope) {
    const EVP_CIPHER* cipher = cipherForKey(key);
    if (!cipher || envelope.nonce.size() != kNonceSize || envelope.tag.size() != kTagSize) return std::nullopt;
    QByteArray plain(envelope.ciphertext.size(), '\0');
    QByteArray tag = envelope.tag;
    CipherContext c;
    int length = 0;
    bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, cipher, nullptr, nullptr, nullptr) == 1 &&
              EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonceSize, nullptr) == 1 &&
              EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, bytes(key), bytes(envelope.nonce)) == 1;
    if (ok && !envelope.ciphertext.isEmpty())
        ok = EVP_DecryptUpdate(c.ctx, bytes(plain), &length, bytes(envelope.ciphertext), envelope.ciphertext.size()) == 1;
    int finalLength = 0;
    // The expected tag is set before the final step, because DecryptFinal is where GCM checks it;
    // a mismatch fails there.
    ok = ok && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kTagSize, bytes(tag)) == 1 &&
         EVP_DecryptFinal_ex(c.ctx, bytes(plain) + length, &finalLength) == 1;
    if (!ok) {
        // Clears the partly decrypted bytes so no unauthenticated plaintext stays in the dropped
        // buffer.
        plain.fill('\0');
        return std::nullopt;
    }
    return plain;
}

std::optional<QByteArray> base64Member(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(QLatin1String(name));
    if (!value.isString()) return std::nullopt;
    // Any invalid base64 character fails the member instead of being skipped.
    auto decoded = QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

}  // namespace

EncryptedFileAuthLocalStorage::EncryptedFileAuthLocalStorage(FileAuthLocalStorage fileStorage,
                                                             std::optional<FileAuthLocalStorage> legacyStorage,
                                                             std::shared_ptr<WrappingKeyProvider> keyProvider)
    : fileStorage_(std::move(fileStorage)), legacyStorage_(std::move(legacyStorage)),
      keyProvider_(std::move(keyProvider)) {}

QByteArray EncryptedFileAuthLocalStorage::encodeEnvelope(const EncryptedAuthEnvelope& envelope) {
    const QJsonObject object{
        {QStringLiteral("version"), envelope.version},
        {QStringLiteral("nonce"), QString::fromLatin1(envelope.nonce.toBase64())},
        {QStringLiteral("ciphertext"), QString::fromLatin1(envelope.ciphertext.toBase64())},
        {QStringLiteral("tag"), QString::fromLatin1(envelope.tag.toBase64())},
    };
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<EncryptedAuthEnvelope> EncryptedFileAuthLocalStorage::decodeEnvelope(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue version = object.value(QStringLiteral("version"));
    if (!version.isDouble()) return std::nullopt;
    const double number = version.toDouble();
    // The version must be a whole number: 1 passes, while 1.5 changes on the round trip through
    // int and is rejected.
    if (number != static_cast<double>(static_cast<int>(number))) return std::nullopt;
    auto nonce = base64Member(object, "nonce");
    auto ciphertext = base64Member(object, "ciphertext");
    auto tag = base64Member(object, "tag");
    if (!nonce || !ciphertext || !tag) return std::nullopt;
    return EncryptedAuthEnvelope{static_cast<int>(number), *nonce, *ciphertext, *tag};
}

// Any one of these top-level fields marks a legacy unencrypted session, so a file with only a user
// object counts.
bool EncryptedFileAuthLocalStorage::looksLikePlainSession(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    const QJsonObject object = document.object();
    return object.value(QStringLiteral("access_token")).isString() ||
           object.value(QStringLiteral("refresh_token")).isString() ||
           object.value(QStringLiteral("user")).isObject();
}

QByteArray EncryptedFileAuthLocalStorage::seal(const QByteArray& plain) {
    const QByteArray key = keyProvider_->loadOrCreateKey();
    return encodeEnvelope(sealWithKey(key, plain));
}

QByteArray EncryptedFileAuthLocalStorage::open(const EncryptedAuthEnvelope& envelope, const QString& key) {
    // Only version 1 can be opened; each failure below deletes the stored file first, so the next
    // retrieve finds nothing instead of failing again.
    if (envelope.version != 1) {
        removeQuietly(key);
        throw AuthStorageError(StorageCode::ciphertextMalformed);
    }
    // Unlike seal's loadOrCreateKey, opening uses loadKey and never asks for a key to be created.
    const std::optional<QByteArray> wrappingKey = keyProvider_->loadKey();
    if (!wrappingKey) {
        removeQuietly(key);
        throw AuthStorageError(StorageCode::keychainReadFailed);
    }
    std::optional<QByteArray> plain = openWithKey(*wrappingKey, envelope);
    if (!plain) {
        removeQuietly(key);
        throw AuthStorageError(StorageCode::decryptFailed);
    }
    return *plain;
}

void EncryptedFileAuthLocalStorage::removeQuietly(const QString& key) {
    try {
        fileStorage_.remove(key);
    } catch (const std::exception&) {
        // The failure being reported matters more than a file left behind.
    }
}

void EncryptedFileAuthLocalStorage::sweepLegacyStore() {
    if (!legacyStorage_) return;
    // Files that decode as envelopes stay, as do unreadable or unrecognized ones; only plain
    // sessions are deleted.
    for (const QUrl& url : legacyStorage_->storedFileURLs()) {
        QFile file(url.toLocalFile());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray contents = file.readAll();
        file.close();
        if (decodeEnvelope(contents)) continue;
        if (looksLikePlainSession(contents)) QFile::remove(url.toLocalFile());
    }
}

void EncryptedFileAuthLocalStorage::store(const QString& key, const QByteArray& value) {
    std::lock_guard lock(queue_);
    // Sealed and written before the sweep, so a plain legacy copy goes only once an encrypted
    // value exists.
    fileStorage_.store(key, seal(value));
    sweepLegacyStore();
}

std::optional<QByteArray> EncryptedFileAuthLocalStorage::retrieve(const QString& key) {
    std::lock_guard lock(queue_);
    const std::optional<QByteArray> contents = fileStorage_.retrieve(key);
    if (!contents) return std::nullopt;
    // An envelope takes precedence over the plain check; open deletes the file and throws when it
    // cannot be opened.
    if (auto envelope = decodeEnvelope(*contents)) return open(*envelope, key);
    if (!looksLikePlainSession(*contents)) {
        removeQuietly(key);
        throw AuthStorageError(StorageCode::ciphertextMalformed);
    }
    // Migration: the plain session is resealed and returned; any failure deletes the file and
    // reports legacyMigrationFailed instead of the cause.
    try {
        fileStorage_.store(key, seal(*contents));
        sweepLegacyStore();
    } catch (const std::exception&) {
        removeQuietly(key);
        throw AuthStorageError(StorageCode::legacyMigrationFailed);
    }
    return contents;
}

void EncryptedFileAuthLocalStorage::remove(const QString& key) {
    // Deleting needs no key, so it skips sealing and the sweep.
    std::lock_guard lock(queue_);
    fileStorage_.remove(key);
}

}  // namespace alignetta::authflow
