/*
 * Sets up UpdaterService from the bundle keys. The channel is always published. An App Store build
 * stops with its store message, and a missing or unusable feed URL or key stops with
 * missingConfigurationMessage. Otherwise a SignedFeedUpdater is created and started, and its two
 * flags are mirrored into the service's own subjects.
 */
#include "online/UpdaterService.h"

#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"

namespace alignetta {

bool UpdaterService::isUsableInfoValue(const std::optional<QString>& value) {
    if (!value) return false;
    const QString trimmed = value->trimmed();
    return !trimmed.isEmpty() && !trimmed.contains(QStringLiteral("$("));
}

UpdaterService::UpdaterService() : UpdaterService(BundleInfo::main(), Dependencies()) {}

UpdaterService::UpdaterService(const BundleInfo& bundle, Dependencies dependencies) {
    const ReleaseChannel channel = ReleaseChannel::current(bundle);
    releaseChannel_.send(channel);
    const auto feedURL = bundle.string(infokeys::updateFeedURL);
    const auto publicKey = bundle.string(infokeys::updatePublicKey);

    // Checked before the keys, so an App Store build never gets an updater even with keys set;
    // isConfigured stays false.
    if (channel.isMacAppStore()) {
        configurationStatusMessage_.send(channel.updatesUnavailableMessage());
        return;
    }
    if (!isUsableInfoValue(feedURL) || !isUsableInfoValue(publicKey)) {
        configurationStatusMessage_.send(QString::fromUtf8(missingConfigurationMessage));
        return;
    }

    SignedFeedUpdater::Configuration configuration;
    configuration.feedURL = QUrl(feedURL->trimmed());
    configuration.publicKey = publicKey->trimmed();
    configuration.currentVersion = bundle.string(infokeys::shortVersion).value_or(QString());
    configuration.currentBuild = bundle.string(infokeys::buildNumber).value_or(QString());
    configuration.channel = channel;
    configuration.allowLoopbackHttp = dependencies.allowLoopbackHttp;
    // Each unset dependency falls back to its process-wide default.
    updater_ = std::make_unique<SignedFeedUpdater>(
        std::move(configuration), dependencies.http ? dependencies.http : sharedHttpClient(),
        dependencies.defaults ? *dependencies.defaults : UserDefaults::standard(),
        dependencies.scheduler ? dependencies.scheduler : MainQueue::scheduler());
    updater_->start();
    isConfigured_.send(true);

    // Mirror the updater's flags, its current values included, on the main loop.
    std::weak_ptr<bool> alive = alive_;
    updater_->canCheckForUpdatesPublisher()
        .receiveOnMain()
        .subscribe([this, alive](const bool& value) {
            // this is captured without ownership; deliveries that arrive after the service and its
            // alive_ are destroyed find the weak pointer expired and are ignored.
            if (alive.lock()) canCheckForUpdates_.send(value);
        })
        .store(cancellables_);
    updater_->automaticallyChecksForUpdatesPublisher()
        .receiveOnMain()
        .subscribe([this, alive](const bool& value) {
            if (alive.lock()) automaticallyChecksForUpdates_.send(value);
        })
        .store(cancellables_);
}

void UpdaterService::setAutomaticallyChecksForUpdates(bool value) {
    if (!updater_) return;
    updater_->setAutomaticallyChecksForUpdates(value);
    // The read-back is published at once instead of waiting for the receiveOnMain subscription,
    // which delivers the same value again.
    automaticallyChecksForUpdates_.send(updater_->automaticallyChecksForUpdates());
}

}  // namespace alignetta
