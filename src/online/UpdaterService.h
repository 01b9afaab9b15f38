#pragma once

#include "online/ReleaseChannel.h"
#include "online/SignedFeedUpdater.h"
#include "platform/Cancellable.h"
#include "platform/Subjects.h"

#include <QString>

#include <memory>
#include <optional>

namespace alignetta {

class BundleInfo;
class HttpClient;
class Scheduler;
class UserDefaults;

// Decides from the release channel and the update keys whether our updater
// is started, starts it when it may be, and mirrors its two flags for the
// settings view. Built and used on the main thread.
class UpdaterService {
public:
    struct Dependencies {
        std::shared_ptr<HttpClient> http;         // default: sharedHttpClient()
        UserDefaults* defaults = nullptr;         // default: UserDefaults::standard()
        std::shared_ptr<Scheduler> scheduler;     // default: MainQueue::scheduler()
        bool allowLoopbackHttp = false;           // tests only
    };

    static constexpr const char* missingConfigurationMessage =
        "Automatic updates are unavailable until the Alignetta updater's feed URL (AlignettaUpdateFeedURL) and public key (AlignettaUpdatePublicKey) are configured.";

    UpdaterService(const BundleInfo& bundle, Dependencies dependencies);
    UpdaterService();
    UpdaterService(const UpdaterService&) = delete;
    UpdaterService& operator=(const UpdaterService&) = delete;

    // False for none; otherwise false when the trimmed text is empty or
    // contains "$(" anywhere.
    static bool isUsableInfoValue(const std::optional<QString>& value);

    bool canCheckForUpdates() const { return canCheckForUpdates_.value(); }
    bool automaticallyChecksForUpdates() const { return automaticallyChecksForUpdates_.value(); }
    bool isConfigured() const { return isConfigured_.value(); }
    std::optional<QString> configurationStatusMessage() const { return configurationStatusMessage_.value(); }
    ReleaseChannel releaseChannel() const { return releaseChannel_.value(); }

    Publisher<bool> canCheckForUpdatesPublisher() const { return canCheckForUpdates_; }
    Publisher<bool> automaticallyChecksForUpdatesPublisher() const { return automaticallyChecksForUpdates_; }
    Publisher<bool> isConfiguredPublisher() const { return isConfigured_; }
    Publisher<std::optional<QString>> configurationStatusMessagePublisher() const { return configurationStatusMessage_; }
    Publisher<ReleaseChannel> releaseChannelPublisher() const { return releaseChannel_; }

    // Sets the updater's flag and publishes the value read back from it;
    // nothing without an updater.
    void setAutomaticallyChecksForUpdates(bool value);

    // The started updater, present exactly when isConfigured() is true.
    SignedFeedUpdater* updater() const { return updater_.get(); }

private:
    CurrentValueSubject<bool> canCheckForUpdates_{false};
    CurrentValueSubject<bool> automaticallyChecksForUpdates_{false};
    CurrentValueSubject<bool> isConfigured_{false};
    CurrentValueSubject<std::optional<QString>> configurationStatusMessage_{std::nullopt};
    CurrentValueSubject<ReleaseChannel> releaseChannel_{ReleaseChannel::macDirectStable};
    std::unique_ptr<SignedFeedUpdater> updater_;
    CancellableSet cancellables_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace alignetta
