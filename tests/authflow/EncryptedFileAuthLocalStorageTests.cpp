/*
 * Tests EncryptedFileAuthLocalStorage, which seals each stored value into a JSON envelope of
 * version, nonce, tag and ciphertext inside one FileAuthLocalStorage folder, and can sweep a
 * second, legacy folder. Keys come from a WrappingKeyProvider, replaced here by FakeKeyProvider so
 * a test can remove the key, swap it or make reads fail. The cases cover the first store, sealing
 * plain sessions found in place, and deleting malformed or tampered files. They also cover the
 * difference between a missing key and a failed key read, and which legacy files a store removes.
 */
#include "authflow/AuthModels.h"
#include "authflow/EncryptedFileAuthLocalStorage.h"

#include "support/TemporaryDirectory.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

using namespace alignetta::authflow;
using StorageCode = AuthStorageError::Code;

namespace {

// Stands in for the keychain item.
class FakeKeyProvider : public WrappingKeyProvider {
public:
    // An empty key stands for "no keychain item". failReads makes every load throw
    // keychainReadFailed. loads counts loadKey calls.
    std::optional<QByteArray> key;
    bool failReads = false;
    int loads = 0;

    QByteArray loadOrCreateKey() override {
        // loadOrCreateKey goes through loadKey, so a read failure propagates and still counts as a
        // load. A new key is generated only when nothing is stored.
        if (auto existing = loadKey()) return *existing;
        key = KeychainWrappingKeyProvider::generateKeyBytes();
        return *key;
    }
    std::optional<QByteArray> loadKey() override {
        ++loads;
        if (failReads) throw AuthStorageError(StorageCode::keychainReadFailed);
        return key;
    }
    void deleteKey() override { key.reset(); }
};

// The token values are easy to spot, so a test can check they never appear in the bytes on disk.
const QByteArray kPlainSession = R"({"access_token":"at-secret","refresh_token":"rt-secret","user":{"id":"x"}})";

// ASSERT_TRUE needs a void function. Truncate keeps a shorter rewrite from leaving old bytes at
// the end of the file.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A missing file reads as an empty array.
QByteArray readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// Returns the code of any AuthStorageError thrown by f, or nullopt if it returns normally. Other
// exception types pass through.
template <typename F>
std::optional<StorageCode> storageErrorOf(F&& f) {
    try {
        f();
    } catch (const AuthStorageError& error) {
        return error.code();
    }
    return std::nullopt;
}

}  // namespace

class EncryptedStorageTest : public ::testing::Test {
protected:
    // temp is declared first because files and legacy take paths inside it. storage is declared
    // last because it is built from files, legacy and keys.
    alignetta::test::TemporaryDirectory temp;
    FileAuthLocalStorage files = FileAuthLocalStorage::inDirectory(temp.filePath("sealed"));
    FileAuthLocalStorage legacy = FileAuthLocalStorage::inDirectory(temp.filePath("legacy"));
    std::shared_ptr<FakeKeyProvider> keys = std::make_shared<FakeKeyProvider>();
    EncryptedFileAuthLocalStorage storage{files, legacy, keys};

    // The raw file path lets tests read or overwrite the envelope directly, bypassing encryption.
    QString fileOf(const QString& key) const { return files.filePath(key); }
    QJsonObject envelopeJson(const QString& key) const {
        return QJsonDocument::fromJson(readFile(fileOf(key))).object();
    }
};

TEST_F(EncryptedStorageTest, FirstStoreCreatesTheKeyAndWritesAnEnvelope) {
    storage.store("session", kPlainSession);
    ASSERT_TRUE(keys->key.has_value());
    // generateKeyBytes yields 32 bytes, the size sealing accepts. Compare the 7-byte key that is
    // refused at the end of this file.
    EXPECT_EQ(keys->key->size(), 32);

    const QByteArray onDisk = readFile(fileOf("session"));
    EXPECT_FALSE(onDisk.contains("at-secret"));
    const auto envelope = EncryptedFileAuthLocalStorage::decodeEnvelope(onDisk);
    ASSERT_TRUE(envelope.has_value());
    EXPECT_EQ(envelope->version, 1);
    EXPECT_EQ(envelope->nonce.size(), 12);
    EXPECT_EQ(envelope->tag.size(), 16);
    // The ciphertext is exactly as long as the plaintext. The nonce and tag travel as separate
    // members.
    EXPECT_EQ(envelope->ciphertext.size(), kPlainSession.size());
    EXPECT_EQ(QFileInfo(fileOf("session")).permissions() & 0x0077, 0);  // nothing for group or others

    EXPECT_EQ(storage.retrieve("session"), kPlainSession);
}

TEST_F(EncryptedStorageTest, PlainSessionIsReturnedAndSealedInPlace) {
    // The plain session is written straight into the sealed folder, as an older unencrypted store
    // would have left it.
    files.store("session", kPlainSession);
    EXPECT_EQ(storage.retrieve("session"), kPlainSession);
    // The first retrieve rewrites the file as an envelope, and the second retrieve decrypts that
    // envelope.
    EXPECT_TRUE(EncryptedFileAuthLocalStorage::decodeEnvelope(readFile(fileOf("session"))).has_value());
    EXPECT_EQ(storage.retrieve("session"), kPlainSession);
}

TEST_F(EncryptedStorageTest, PlainSessionTest) {
    // A plain session is a JSON object with a string access_token, a string refresh_token, or an
    // object user. A wrong member type, only unrelated members, an array or non-JSON does not
    // count.
    const std::pair<const char*, bool> cases[] = {
        {R"({"access_token":"a"})", true},
        {R"({"refresh_token":"r"})", true},
        {R"({"user":{}})", true},
        {R"({"user":[]})", false},
        {R"({"access_token":1})", false},
        {R"({"x":1})", false},
        {R"(["access_token"])", false},
        {"not json", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(EncryptedFileAuthLocalStorage::looksLikePlainSession(text), expected) << text;
}

TEST_F(EncryptedStorageTest, UnknownContentsAreRemovedAsMalformed) {
    // Each pass stores afresh, because the previous retrieve deleted the file.
    for (const QByteArray& contents : {QByteArray(R"({"x":1})"), QByteArray("\x01\x02garbage"), QByteArray(R"({"user":[]})")}) {
        files.store("session", contents);
        EXPECT_EQ(storageErrorOf([&] { storage.retrieve("session"); }), StorageCode::ciphertextMalformed) << contents.constData();
        EXPECT_FALSE(QFileInfo::exists(fileOf("session")));
    }
}

TEST_F(EncryptedStorageTest, TamperedEnvelopesAreRefusedAndRemoved) {
    struct Case {
        const char* name;
        std::function<void(QJsonObject&)> change;
        StorageCode expected;
    };
    // Flips the low bit of the first decoded byte and re-encodes it. The member stays valid base64
    // of the same length, so only its content is wrong.
    auto alterByte = [](const char* member) {
        return [member](QJsonObject& object) {
            QByteArray bytes = QByteArray::fromBase64(object.value(member).toString().toLatin1());
            bytes[0] = static_cast<char>(bytes[0] ^ 0x01);
            object.insert(member, QString::fromLatin1(bytes.toBase64()));
        };
    };
    const Case cases[] = {
        {"version 2", [](QJsonObject& o) { o.insert("version", 2); }, StorageCode::ciphertextMalformed},
        {"altered tag", alterByte("tag"), StorageCode::decryptFailed},
        {"altered ciphertext", alterByte("ciphertext"), StorageCode::decryptFailed},
        {"altered nonce", alterByte("nonce"), StorageCode::decryptFailed},
        {"short nonce", [](QJsonObject& o) { o.insert("nonce", QString::fromLatin1(QByteArray(8, 'n').toBase64())); },
         StorageCode::decryptFailed},
        {"short tag", [](QJsonObject& o) { o.insert("tag", QString::fromLatin1(QByteArray(4, 't').toBase64())); },
         StorageCode::decryptFailed},
    };
    for (const Case& c : cases) {
        storage.store("session", kPlainSession);
        QJsonObject object = envelopeJson("session");
        c.change(object);
        writeFile(fileOf("session"), QJsonDocument(object).toJson(QJsonDocument::Compact));
        EXPECT_EQ(storageErrorOf([&] { storage.retrieve("session"); }), c.expected) << c.name;
        EXPECT_FALSE(QFileInfo::exists(fileOf("session"))) << c.name;
    }
}

TEST_F(EncryptedStorageTest, WrongKeyIsRefusedNotDecryptedToGarbage) {
    storage.store("session", kPlainSession);
    // A different valid key must give decryptFailed, not some other plaintext, and the file is
    // deleted.
    keys->key = KeychainWrappingKeyProvider::generateKeyBytes();
    EXPECT_EQ(storageErrorOf([&] { storage.retrieve("session"); }), StorageCode::decryptFailed);
    EXPECT_FALSE(QFileInfo::exists(fileOf("session")));
}

TEST_F(EncryptedStorageTest, MissingKeyRemovesTheFileAndTheNextStoreMakesANewOne) {
    storage.store("session", kPlainSession);
    const QByteArray firstKey = *keys->key;
    // Without a key the sealed file can never be opened, so retrieve deletes it. The next store
    // then creates a fresh key.
    keys->deleteKey();
    EXPECT_EQ(storageErrorOf([&] { storage.retrieve("session"); }), StorageCode::keychainReadFailed);
    EXPECT_FALSE(QFileInfo::exists(fileOf("session")));
    storage.store("session", kPlainSession);
    ASSERT_TRUE(keys->key.has_value());
    EXPECT_NE(*keys->key, firstKey);
    EXPECT_EQ(storage.retrieve("session"), kPlainSession);
}

TEST_F(EncryptedStorageTest, KeychainReadFailureLeavesTheFile) {
    storage.store("session", kPlainSession);
    // Unlike a missing key, a failed read keeps the file, because the key may still exist and a
    // later read may succeed.
    keys->failReads = true;
    EXPECT_EQ(storageErrorOf([&] { storage.retrieve("session"); }), StorageCode::keychainReadFailed);
    EXPECT_TRUE(QFileInfo::exists(fileOf("session")));
}

TEST_F(EncryptedStorageTest, FailedMigrationRemovesThePlainFile) {
    files.store("session", kPlainSession);
    // Sealing the plain file needs the key. When the read fails, retrieve reports
    // legacyMigrationFailed and still deletes the plain file.
    keys->failReads = true;
    EXPECT_EQ(storageErrorOf([&] { storage.retrieve("session"); }), StorageCode::legacyMigrationFailed);
    EXPECT_FALSE(QFileInfo::exists(fileOf("session")));
}

TEST_F(EncryptedStorageTest, StoreSweepsOnlyPlainSessionsFromTheLegacyFolder) {
    // other uses the legacy folder as its sealed folder, so old-envelope holds a real envelope.
    EncryptedFileAuthLocalStorage other(legacy, std::nullopt, keys);
    other.store("old-envelope", "sealed");
    legacy.store("old-plain", kPlainSession);
    legacy.store("unrelated", R"({"theme":"dark"})");

    // A store sweeps the legacy folder and deletes only files that look like plain sessions.
    // Envelopes and unrelated JSON remain.
    storage.store("session", kPlainSession);
    EXPECT_TRUE(QFileInfo::exists(legacy.filePath("old-envelope")));
    EXPECT_TRUE(QFileInfo::exists(legacy.filePath("unrelated")));
    EXPECT_FALSE(QFileInfo::exists(legacy.filePath("old-plain")));
}

TEST_F(EncryptedStorageTest, StoreWorksWithoutOrWithAMissingLegacyFolder) {
    EncryptedFileAuthLocalStorage withoutLegacy(files, std::nullopt, keys);
    EXPECT_NO_THROW(withoutLegacy.store("a", "1"));
    // Sweeping a legacy folder that does not exist neither throws nor creates it.
    EXPECT_NO_THROW(storage.store("b", "2"));  // the legacy folder was never created
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("legacy")));
}

TEST_F(EncryptedStorageTest, RemoveOfAMissingKeyTouchesNoKey) {
    EXPECT_NO_THROW(storage.remove("never"));
    // Removing an absent key never loads or creates a wrapping key.
    EXPECT_EQ(keys->loads, 0);
    EXPECT_FALSE(keys->key.has_value());
    EXPECT_FALSE(storage.retrieve("never").has_value());
}

TEST_F(EncryptedStorageTest, AKeyOfTheWrongSizeFailsToSeal) {
    keys->key = QByteArray(7, 'k');
    // A key of the wrong size throws SealingError, not AuthStorageError, and writes no file.
    EXPECT_THROW(storage.store("session", kPlainSession), SealingError);
    EXPECT_FALSE(QFileInfo::exists(fileOf("session")));
}
