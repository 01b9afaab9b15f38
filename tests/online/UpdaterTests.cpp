/*
 * Tests the update path. ReleaseChannel is read from bundle info and decides whether in-app
 * updates apply. UpdaterService checks that the feed URL and public key are usable before it
 * builds a SignedFeedUpdater, which fetches the feed through the injected HttpClient, either on
 * demand or when the ManualScheduler is advanced. evaluateUpdateFeed verifies each item's Ed25519
 * signature and picks the newest item for the build's channel. ReleaseKey signs payloads with
 * OpenSSL to build feeds, and LoopbackHttpServer serves them over plain HTTP, which the fixture
 * allows through allowLoopbackHttp.
 */
#include "online/ReleaseChannel.h"
#include "online/SignedFeedUpdater.h"
#include "online/UpdateFeed.h"
#include "online/UpdaterService.h"

#include "model/DecodingError.h"
#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "support/LoopbackHttpServer.h"
#include "support/TemporaryDirectory.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include <openssl/evp.h>

#include <memory>

using namespace alignetta;
using alignetta::test::LoopbackHttpServer;
using alignetta::test::LoopbackResponse;

namespace {

// A release key made for the test, with signing.
class ReleaseKey {
public:
    // Each instance makes its own Ed25519 key pair, so a second ReleaseKey serves as a key the
    // feed does not expect. The unique_ptr releases the key with EVP_PKEY_free.
    ReleaseKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free) {}

    // Extracts the 32 raw public-key bytes, the form that evaluateUpdateFeed takes and that
    // decodeUpdatePublicKey returns.
    QByteArray publicKey() const {
        QByteArray raw(32, '\0');
        size_t length = 32;
        EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &length);
        return raw;
    }
    QString publicKeyBase64() const { return QString::fromLatin1(publicKey().toBase64()); }

    // Ed25519 signs the whole message in one pass with no separate digest, hence the null digest
    // in EVP_DigestSignInit and a single EVP_DigestSign call; the signature is 64 bytes.
    QByteArray sign(const QByteArray& message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        QByteArray signature(64, '\0');
        size_t length = 64;
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(message.constData()), static_cast<size_t>(message.size()));
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// The JSON that a feed item signs: version, build, download link and notes, plus a channel only
// when one is given. The cases below show items without a channel being taken by the stable
// channel.
QByteArray payload(const QString& version, const QString& build, const QString& url = "https://example.org/a.tar.gz",
                   const std::optional<QString>& channel = std::nullopt) {
    QJsonObject object{{"version", version}, {"build", build}, {"downloadURL", url}, {"releaseNotes", "Fixes."}};
    if (channel) object.insert("channel", *channel);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Holds the payload bytes and their signature, each in base64. The signature covers those exact
// bytes, so any change to the payload after signing fails verification.
QJsonObject signedItem(const ReleaseKey& key, const QByteArray& payloadBytes) {
    return {{"payload", QString::fromLatin1(payloadBytes.toBase64())},
            {"signature", QString::fromLatin1(key.sign(payloadBytes).toBase64())}};
}

// Puts the items under "items"; a feed that uses another top-level key is treated as malformed.
QByteArray feed(const QJsonArray& items) { return QJsonDocument(QJsonObject{{"items", items}}).toJson(); }

// Bundle info for running version 1.2.0, build 7, with the extra keys laid over it.
BundleInfo bundleWith(const QJsonObject& extra) {
    QJsonObject info{{"CFBundleShortVersionString", "1.2.0"}, {"CFBundleVersion", "7"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) info.insert(it.key(), it.value());
    return BundleInfo(info, {});
}

// Channel names must match exactly. A different case, a leading space, a non-string value or a
// missing key all fall back to macDirectStable.
TEST(ReleaseChannel, CurrentFallsBackToDirectStable) {
    struct Case {
        QJsonValue value;
        ReleaseChannel expected;
    };
    const std::vector<Case> cases = {
        {QJsonValue::Undefined, ReleaseChannel::macDirectStable},
        {"mac-appstore", ReleaseChannel::macAppStore},
        {"Mac-AppStore", ReleaseChannel::macDirectStable},
        {" mac-appstore", ReleaseChannel::macDirectStable},
        {"mac-direct-beta", ReleaseChannel::macDirectBeta},
        {"windows-beta", ReleaseChannel::windowsBeta},
        {42, ReleaseChannel::macDirectStable},
    };
    for (const Case& c : cases) {
        QJsonObject info;
        if (!c.value.isUndefined()) info.insert("AlignettaReleaseChannel", c.value);
        EXPECT_EQ(ReleaseChannel::current(BundleInfo(info, {})), c.expected) << c.value.toString().toStdString();
    }
}

// Store builds and Windows-installer builds give a message explaining why updates are unavailable;
// direct builds give none. All five channels survive toJson and fromJson, and an unknown name or a
// number throws DecodingError.
TEST(ReleaseChannel, MessagesAndJson) {
    EXPECT_EQ(ReleaseChannel(ReleaseChannel::macAppStore).updatesUnavailableMessage(),
              "Updates for this build are managed by your software store.");
    EXPECT_EQ(ReleaseChannel(ReleaseChannel::windowsStable).updatesUnavailableMessage(),
              "Updates for this build are managed by the Windows installer channel.");
    EXPECT_EQ(ReleaseChannel(ReleaseChannel::macDirectBeta).updatesUnavailableMessage(), std::nullopt);
    EXPECT_TRUE(ReleaseChannel(ReleaseChannel::macAppStore).isMacAppStore());
    EXPECT_FALSE(ReleaseChannel(ReleaseChannel::macDirectStable).isMacAppStore());
    for (auto value : {ReleaseChannel::macAppStore, ReleaseChannel::macDirectStable, ReleaseChannel::macDirectBeta,
                       ReleaseChannel::windowsStable, ReleaseChannel::windowsBeta}) {
        EXPECT_EQ(ReleaseChannel::fromJson(ReleaseChannel(value).toJson()), value);
    }
    EXPECT_THROW(ReleaseChannel::fromJson(QJsonValue("mac-direct")), DecodingError);
    EXPECT_THROW(ReleaseChannel::fromJson(QJsonValue(1)), DecodingError);
}

// A value is usable when it is present, not blank after trimming, and holds no unexpanded $(...)
// build variable. Padding around a usable value and other markers such as underscores are
// accepted.
TEST(UpdaterService, UsableInfoValues) {
    EXPECT_FALSE(UpdaterService::isUsableInfoValue(std::nullopt));
    EXPECT_FALSE(UpdaterService::isUsableInfoValue(" \n\t"));
    EXPECT_FALSE(UpdaterService::isUsableInfoValue("https://x.org/$(FEED)/appcast"));
    EXPECT_TRUE(UpdaterService::isUsableInfoValue("__KEY__"));
    EXPECT_TRUE(UpdaterService::isUsableInfoValue(" https://x.org/feed.json "));
}

class UpdaterFixture : public ::testing::Test {
protected:
    // Every service gets the fixture's shared HTTP client, settings file and manual scheduler.
    // allowLoopbackHttp lets it read the plain-HTTP loopback server.
    UpdaterService::Dependencies dependencies() {
        UpdaterService::Dependencies d;
        d.http = http;
        d.defaults = &defaults;
        d.scheduler = scheduler;
        d.allowLoopbackHttp = true;
        return d;
    }

    // The two info keys the updater needs: the feed URL and this fixture's public key in base64.
    QJsonObject keys(const QString& feedURL) const {
        return {{"AlignettaUpdateFeedURL", feedURL}, {"AlignettaUpdatePublicKey", key.publicKeyBase64()}};
    }

    test::TemporaryDirectory folder;
    UserDefaults defaults{folder.filePath("defaults.conf")};
    std::shared_ptr<HttpClient> http = std::make_shared<QtHttpClient>();
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    ReleaseKey key;
    LoopbackHttpServer server;
};

// The app store channel is refused with its store message, while a Windows channel still builds an
// updater. A placeholder feed, a blank key or no keys give the missing-configuration message.
// Without an updater, turning on automatic checks has no effect and manual checks stay
// unavailable.
TEST_F(UpdaterFixture, ConfigurationDecidesWhetherTheUpdaterStarts) {
    struct Case {
        const char* name;
        QJsonObject info;
        bool configured;
        std::optional<QString> message;
    };
    const QString missing = QString::fromUtf8(UpdaterService::missingConfigurationMessage);
    QJsonObject appStore = keys("https://updates.example.org/feed.json");
    appStore.insert("AlignettaReleaseChannel", "mac-appstore");
    QJsonObject windows = keys("https://updates.example.org/feed.json");
    windows.insert("AlignettaReleaseChannel", "windows-stable");
    QJsonObject placeholder = keys("https://updates.example.org/$(FEED_PATH)");
    QJsonObject blankKey = keys("https://updates.example.org/feed.json");
    blankKey.insert("AlignettaUpdatePublicKey", " \n ");
    const std::vector<Case> cases = {
        {"app store", appStore, false, "Updates for this build are managed by your software store."},
        {"windows acts as direct", windows, true, std::nullopt},
        {"direct", keys("https://updates.example.org/feed.json"), true, std::nullopt},
        {"placeholder feed", placeholder, false, missing},
        {"blank key", blankKey, false, missing},
        {"no keys", {}, false, missing},
    };
    for (const Case& c : cases) {
        UpdaterService service(bundleWith(c.info), dependencies());
        EXPECT_EQ(service.isConfigured(), c.configured) << c.name;
        EXPECT_EQ(service.updater() != nullptr, c.configured) << c.name;
        EXPECT_EQ(service.configurationStatusMessage(), c.message) << c.name;
        if (!c.configured) {
            service.setAutomaticallyChecksForUpdates(true);
            EXPECT_FALSE(service.automaticallyChecksForUpdates()) << c.name;
            EXPECT_FALSE(service.canCheckForUpdates()) << c.name;
        }
    }
}

// A stored false for automaticChecksKey is read when the service starts, and a change made through
// the service is written back to the defaults.
TEST_F(UpdaterFixture, FlagsFollowTheUpdater) {
    defaults.setBool(SignedFeedUpdater::automaticChecksKey, false);
    UpdaterService service(bundleWith(keys("https://updates.example.org/feed.json")), dependencies());
    ASSERT_TRUE(service.updater());
    // The test processes events until checks are possible, then reads the flags.
    ASSERT_TRUE(test::processEventsUntil([&] { return service.canCheckForUpdates(); }));
    EXPECT_FALSE(service.automaticallyChecksForUpdates());

    service.setAutomaticallyChecksForUpdates(true);
    EXPECT_TRUE(service.automaticallyChecksForUpdates());
    EXPECT_TRUE(defaults.boolValue(SignedFeedUpdater::automaticChecksKey));
    service.setAutomaticallyChecksForUpdates(false);
    // The predicate never holds, so events are processed until the short timeout runs out, letting
    // any queued change land before the flag is read.
    test::processEventsUntil([] { return false; }, 50);
    EXPECT_FALSE(service.automaticallyChecksForUpdates());
}

// Only an item signed by this key over its exact bytes yields a notice, so the presenter runs once
// across all cases. canCheckForUpdates is false while a check is in flight and true again once its
// result arrives.
TEST_F(UpdaterFixture, ChecksOnlyTrustVerifiedFeeds) {
    struct Case {
        const char* name;
        LoopbackResponse response;
        std::function<bool(const UpdateCheckResult&)> expected;
    };
    const QByteArray newer = payload("1.3.0", "9");
    QJsonObject forged = signedItem(key, newer);
    // Swaps in a payload with another link but keeps the signature made over the original bytes,
    // so verification must fail.
    forged.insert("payload", QString::fromLatin1(payload("1.3.0", "9", "https://evil.example/a.tar.gz").toBase64()));
    ReleaseKey otherKey;
    const std::vector<Case> cases = {
        {"newer", LoopbackResponse::json(200, feed({signedItem(key, newer)})),
         [](const UpdateCheckResult& r) {
             const auto* notice = std::get_if<UpdateNotice>(&r);
             return notice && notice->version == "1.3.0" && notice->downloadURL == QUrl("https://example.org/a.tar.gz");
         }},
        {"forged payload", LoopbackResponse::json(200, feed({forged})),
         [](const UpdateCheckResult& r) { return r == UpdateCheckResult(UpdateError(UpdateError::Kind::badSignature)); }},
        {"other key", LoopbackResponse::json(200, feed({signedItem(otherKey, newer)})),
         [](const UpdateCheckResult& r) { return r == UpdateCheckResult(UpdateError(UpdateError::Kind::badSignature)); }},
        {"server error", LoopbackResponse::text(500, "no"),
         [](const UpdateCheckResult& r) { return r == UpdateCheckResult(UpdateError(UpdateError::Kind::badStatus, 500)); }},
        {"not json", LoopbackResponse::text(200, "<rss/>"),
         [](const UpdateCheckResult& r) { return r == UpdateCheckResult(UpdateError(UpdateError::Kind::malformedFeed)); }},
    };
    int presented = 0;
    for (const Case& c : cases) {
        // Each case gets its own path, made from its name with spaces turned into dashes: "forged
        // payload" is served at /forged-payload.json.
        server.respond("GET", QStringLiteral("/%1.json").arg(c.name).replace(' ', '-'), c.response);
        UpdaterService service(bundleWith(keys(server.url(QStringLiteral("/%1.json").arg(c.name).replace(' ', '-')).toString())),
                               dependencies());
        service.updater()->setNoticePresenter([&](const UpdateNotice&) { ++presented; });
        std::optional<UpdateCheckResult> result;
        service.updater()->checkForUpdates([&](const UpdateCheckResult& r) { result = r; });
        EXPECT_FALSE(service.updater()->canCheckForUpdates()) << c.name;
        ASSERT_TRUE(test::processEventsUntil([&] { return result.has_value(); })) << c.name;
        EXPECT_TRUE(c.expected(*result)) << c.name;
        EXPECT_TRUE(service.updater()->canCheckForUpdates()) << c.name;
    }
    EXPECT_EQ(presented, 1);  // only the verified newer build is shown
}

// With loopback HTTP not allowed, an http feed URL is refused with insecureFeed before any events
// are processed, and the server receives no request.
TEST_F(UpdaterFixture, AFeedOutsideHttpsIsNotRead) {
    server.respond("GET", "/feed.json", LoopbackResponse::json(200, feed({signedItem(key, payload("2.0", "1"))})));
    UpdaterService::Dependencies d = dependencies();
    d.allowLoopbackHttp = false;
    UpdaterService service(bundleWith(keys(server.url("/feed.json").toString())), d);
    std::optional<UpdateCheckResult> result;
    service.updater()->checkForUpdates([&](const UpdateCheckResult& r) { result = r; });
    ASSERT_TRUE(result);
    EXPECT_EQ(*result, UpdateCheckResult(UpdateError(UpdateError::Kind::insecureFeed)));
    EXPECT_EQ(server.requestCount(), 0);
}

// Construction makes no request; the first automatic check runs once the scheduler advances a
// minute. While checks are off, 48 hours of scheduled time bring no request. Turning them back on
// resumes on the next minute, and the request asks for JSON.
TEST_F(UpdaterFixture, AutomaticChecksRunOnTheScheduleWhileEnabled) {
    server.respond("GET", "/feed.json", LoopbackResponse::json(200, feed({})));
    UpdaterService service(bundleWith(keys(server.url("/feed.json").toString())), dependencies());
    EXPECT_EQ(server.requestCount(), 0);
    scheduler->advance(std::chrono::minutes(1));
    ASSERT_TRUE(server.waitForRequests(1));
    ASSERT_TRUE(test::processEventsUntil([&] { return service.updater()->canCheckForUpdates(); }));

    service.setAutomaticallyChecksForUpdates(false);
    scheduler->advance(std::chrono::hours(48));
    test::processEventsUntil([] { return false; }, 100);
    EXPECT_EQ(server.requestCount(), 1);

    service.setAutomaticallyChecksForUpdates(true);
    scheduler->advance(std::chrono::minutes(1));
    ASSERT_TRUE(server.waitForRequests(2));
    EXPECT_EQ(server.requests().back().header("Accept"), "application/json");
}

// The running build is 1.2.0 (7). Versions compare by numeric parts, so 1.10.0 beats 1.4 and
// 1.3.0. Equal versions fall to the build number: build 8 of 1.2.0 is newer, while build 7 counts
// as up to date. Stable skips beta items, beta takes stable ones, and unknown channel names are
// skipped.
TEST(UpdateFeed, EvaluationPicksTheNewestMatchingItem) {
    ReleaseKey key;
    struct Case {
        const char* name;
        QJsonArray items;
        ReleaseChannel channel;
        std::optional<QString> expectedVersion;  // none: up to date
    };
    const std::vector<Case> cases = {
        {"empty", {}, ReleaseChannel::macDirectStable, std::nullopt},
        {"older and same", {signedItem(key, payload("1.1.9", "50")), signedItem(key, payload("1.2.0", "7"))},
         ReleaseChannel::macDirectStable, std::nullopt},
        {"same version, later build", {signedItem(key, payload("1.2.0", "8"))}, ReleaseChannel::macDirectStable, "1.2.0"},
        {"newest of several",
         {signedItem(key, payload("1.3.0", "9")), signedItem(key, payload("1.10.0", "20")), signedItem(key, payload("1.4", "10"))},
         ReleaseChannel::macDirectStable, "1.10.0"},
        {"beta skipped by stable", {signedItem(key, payload("1.5.0", "11", "https://e.org/b", "mac-direct-beta"))},
         ReleaseChannel::macDirectStable, std::nullopt},
        {"stable taken by beta", {signedItem(key, payload("1.5.0", "11", "https://e.org/b", "mac-direct-stable"))},
         ReleaseChannel::macDirectBeta, "1.5.0"},
        {"unknown channel skipped", {signedItem(key, payload("1.5.0", "11", "https://e.org/b", "linux-nightly"))},
         ReleaseChannel::macDirectBeta, std::nullopt},
    };
    for (const Case& c : cases) {
        const UpdateCheckResult result = evaluateUpdateFeed(feed(c.items), key.publicKey(), "1.2.0", "7", c.channel);
        if (c.expectedVersion) {
            ASSERT_TRUE(std::holds_alternative<UpdateNotice>(result)) << c.name;
            EXPECT_EQ(std::get<UpdateNotice>(result).version, *c.expectedVersion) << c.name;
        } else {
            EXPECT_TRUE(std::holds_alternative<UpToDate>(result)) << c.name;
        }
    }
}

// One malformed item refuses the whole feed, including an http download link, a non-numeric build
// or an empty version.
TEST(UpdateFeed, MalformedOrUnsafeItemsRefuseTheFeed) {
    ReleaseKey key;
    const auto malformed = UpdateCheckResult(UpdateError(UpdateError::Kind::malformedFeed));
    const std::vector<std::pair<const char*, QByteArray>> cases = {
        {"no items", R"({"entries":[]})"},
        {"item not object", R"({"items":[1]})"},
        {"signature not base64", QJsonDocument(QJsonObject{{"items", QJsonArray{QJsonObject{{"payload", "e30="}, {"signature", "!!"}}}}}).toJson()},
        {"http download link", feed({signedItem(key, payload("2.0", "1", "http://example.org/a.tar.gz"))})},
        {"non-numeric build", feed({signedItem(key, payload("2.0", "beta"))})},
        {"bad version", feed({signedItem(key, payload("", "1"))})},
    };
    for (const auto& [name, body] : cases) {
        EXPECT_EQ(evaluateUpdateFeed(body, key.publicKey(), "1.0", "1", ReleaseChannel::macDirectStable), malformed) << name;
    }
    // 31 bytes is one short of an Ed25519 public key, so the key check fails with invalidPublicKey
    // before any item is read.
    EXPECT_EQ(evaluateUpdateFeed(feed({}), QByteArray(31, 'k'), "1.0", "1", ReleaseChannel::macDirectStable),
              UpdateCheckResult(UpdateError(UpdateError::Kind::invalidPublicKey)));
    // Text that is not base64 gives no key; a valid string decodes back to the raw 32 bytes.
    EXPECT_FALSE(decodeUpdatePublicKey("not base64!"));
    EXPECT_EQ(decodeUpdatePublicKey(key.publicKeyBase64()), key.publicKey());
}

// The message names the version and the download link but not the build.
TEST(UpdateFeed, NoticeNamesTheVersionAndTheLink) {
    const UpdateNotice notice{"1.3.0", "9", QUrl("https://example.org/a.tar.gz"), {}};
    EXPECT_EQ(notice.message(), "Alignetta 1.3.0 is available. Download it from https://example.org/a.tar.gz");
}

}  // namespace
