#include "authflow/AuthModels.h"
#include "authflow/WrappingKeyProvider.h"

#include "support/TemporaryDirectory.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace alignetta::authflow;

namespace {

// One keychain item shared by several providers, as the desktop keychain is
// shared by several processes: a write replaces the item. The first read of
// each provider waits a moment for the others to read too, so that both see
// no key before either writes, as in a real race.
struct SharedKeychain {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<QByteArray> item;
    int firstReads = 0;
    int writes = 0;
};

class RacingProvider : public KeychainWrappingKeyProvider {
public:
    RacingProvider(SharedKeychain& keychain, const QString& lockFile, std::chrono::milliseconds pauseAfterFirstRead)
        : KeychainWrappingKeyProvider(QStringLiteral("Alignetta"), QStringLiteral("session-key"), lockFile),
          keychain_(keychain),
          pause_(pauseAfterFirstRead) {}

protected:
    std::optional<QByteArray> readItem() override {
        if (firstRead_) {
            firstRead_ = false;
            std::unique_lock lock(keychain_.mutex);
            ++keychain_.firstReads;
            keychain_.changed.notify_all();
            keychain_.changed.wait_for(lock, std::chrono::milliseconds(300), [&] { return keychain_.firstReads >= 2; });
            const auto seen = keychain_.item;
            lock.unlock();
            std::this_thread::sleep_for(pause_);
            return seen;
        }
        std::lock_guard lock(keychain_.mutex);
        return keychain_.item;
    }
    void writeItem(const QByteArray& key) override {
        std::lock_guard lock(keychain_.mutex);
        keychain_.item = key;
        ++keychain_.writes;
    }
    void deleteItem() override {
        std::lock_guard lock(keychain_.mutex);
        keychain_.item.reset();
    }

private:
    SharedKeychain& keychain_;
    std::chrono::milliseconds pause_;
    bool firstRead_ = true;
};

}  // namespace

// Two processes creating the key at once: the first key written is the one
// both seal with, so neither session becomes unreadable.
TEST(KeychainWrappingKeyProvider, TheFirstKeyWrittenWinsWhenTwoCreateAtOnce) {
    alignetta::test::TemporaryDirectory dir;
    const QString lockFile = dir.filePath("keychain.lock");
    SharedKeychain keychain;
    RacingProvider first(keychain, lockFile, std::chrono::milliseconds(0));
    RacingProvider second(keychain, lockFile, std::chrono::milliseconds(100));
    QByteArray firstKey, secondKey;
    std::thread a([&] { firstKey = first.loadOrCreateKey(); });
    std::thread b([&] { secondKey = second.loadOrCreateKey(); });
    a.join();
    b.join();
    ASSERT_EQ(firstKey.size(), 32);
    EXPECT_EQ(firstKey, secondKey);
    EXPECT_EQ(keychain.item, firstKey);
    EXPECT_EQ(keychain.writes, 1);
}

TEST(KeychainWrappingKeyProvider, AStoredKeyIsUsedAndNeverReplaced) {
    alignetta::test::TemporaryDirectory dir;
    SharedKeychain keychain;
    const QByteArray stored = KeychainWrappingKeyProvider::generateKeyBytes();
    keychain.item = stored;
    RacingProvider provider(keychain, dir.filePath("keychain.lock"), std::chrono::milliseconds(0));
    EXPECT_EQ(provider.loadOrCreateKey(), stored);
    EXPECT_EQ(provider.loadKey(), stored);
    EXPECT_EQ(keychain.writes, 0);
    provider.deleteKey();
    EXPECT_FALSE(provider.loadKey());
}
