#pragma once

#include "online/UpdateFeed.h"
#include "platform/Subjects.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace alignetta {

class HttpClient;
class Scheduler;
class UserDefaults;

// Our small update framework: reads the signed feed over https, accepts an
// item only when its Ed25519 signature verifies against the configured
// public key, and tells the user about a newer build with its download link.
// It never downloads or installs anything. Automatic checks run shortly after
// start and then once a day while the automatic-check flag (kept in the user
// defaults) is on. Create and use it on the main thread; results arrive there.
class SignedFeedUpdater {
public:
    struct Configuration {
        QUrl feedURL;
        QString publicKey;  // base64 of the 32-byte Ed25519 key
        QString currentVersion;
        QString currentBuild;
        ReleaseChannel channel;
        // Tests serve feeds from a plain-http loopback server.
        bool allowLoopbackHttp = false;
        std::chrono::milliseconds firstCheckDelay{std::chrono::minutes(1)};
        std::chrono::milliseconds checkInterval{std::chrono::hours(24)};
    };

    static constexpr const char* automaticChecksKey = "Alignetta.Updater.AutomaticallyChecksForUpdates";

    SignedFeedUpdater(Configuration configuration, std::shared_ptr<HttpClient> http, UserDefaults& defaults,
                      std::shared_ptr<Scheduler> scheduler);
    ~SignedFeedUpdater();
    SignedFeedUpdater(const SignedFeedUpdater&) = delete;
    SignedFeedUpdater& operator=(const SignedFeedUpdater&) = delete;

    // Starts the automatic schedule (when the flag is on) and allows checks.
    void start();

    // True once started and while no check is running.
    bool canCheckForUpdates() const;
    Publisher<bool> canCheckForUpdatesPublisher() const;

    // On unless the user turned it off.
    bool automaticallyChecksForUpdates() const;
    void setAutomaticallyChecksForUpdates(bool value);
    Publisher<bool> automaticallyChecksForUpdatesPublisher() const;

    // The newest verified notice of this process, if any.
    std::optional<UpdateNotice> availableUpdate() const;

    // Starts one check unless one is running or the updater is not started
    // (then returns false and `done` is not called). `done` (optional) gets
    // the result on the main thread.
    bool checkForUpdates(std::function<void(const UpdateCheckResult&)> done = {});

    // Shows a notice to the user (installed by the application shell). Called
    // on the main thread once per newly found version; without a presenter
    // the notice is logged.
    void setNoticePresenter(std::function<void(const UpdateNotice&)> presenter);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace alignetta
