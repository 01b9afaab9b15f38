/*
 * Runs update checks against a signed feed; SignedFeedUpdater only forwards to a shared State.
 * reschedule arms a first and a repeating check. check fetches the feed, judge turns the HTTP
 * outcome into a result through evaluateUpdateFeed, and finish records and announces it. Scheduler
 * and HTTP callbacks hold only a weak pointer, so they do nothing once the State is gone.
 */
#include "online/SignedFeedUpdater.h"

#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"

namespace alignetta {

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcUpdater, "Updater")

bool isAllowedFeedURL(const QUrl& url, bool allowLoopbackHttp) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https") return true;
    return allowLoopbackHttp && scheme == u"http" && (url.host() == u"127.0.0.1" || url.host() == u"localhost");
}
}  // namespace

struct SignedFeedUpdater::State : std::enable_shared_from_this<State> {
    Configuration configuration;
    std::shared_ptr<HttpClient> http;
    UserDefaults& defaults;
    std::shared_ptr<Scheduler> scheduler;

    CurrentValueSubject<bool> canCheck{false};
    CurrentValueSubject<bool> automaticChecks{true};
    std::optional<UpdateNotice> available;
    std::function<void(const UpdateNotice&)> presenter;
    bool started = false;
    bool checking = false;
    WorkItemPtr firstCheck;
    Cancellable repeating;

    State(Configuration c, std::shared_ptr<HttpClient> h, UserDefaults& d, std::shared_ptr<Scheduler> s)
        : configuration(std::move(c)), http(std::move(h)), defaults(d), scheduler(std::move(s)) {
        // A stored flag wins; with nothing stored, automatic checks are on.
        automaticChecks.send(defaults.optionalBool(automaticChecksKey).value_or(true));
    }

    // Both pending items are cancelled first, so repeated calls never stack schedules. Nothing is
    // re-armed before start or while the flag is off.
    void reschedule() {
        if (firstCheck) firstCheck->cancel();
        firstCheck.reset();
        repeating.cancel();
        if (!started || !automaticChecks.value()) return;
        std::weak_ptr<State> weak = weak_from_this();
        auto tick = [weak] {
            // A tick that lands while a check runs is dropped by check's guard, not queued.
            if (auto self = weak.lock()) self->check({});
        };
        firstCheck = scheduler->schedule(configuration.firstCheckDelay, tick);
        repeating = scheduler->scheduleRepeating(configuration.checkInterval, tick);
    }

    bool check(std::function<void(const UpdateCheckResult&)> done) {
        // Before start or during a running check, nothing happens and done is never called.
        if (!started || checking) return false;
        // Feed URL and key problems are reported synchronously: done runs before this returns, and
        // checking and canCheck stay untouched.
        if (!isAllowedFeedURL(configuration.feedURL, configuration.allowLoopbackHttp)) {
            finish(UpdateError(UpdateError::Kind::insecureFeed), done);
            return true;
        }
        const auto key = decodeUpdatePublicKey(configuration.publicKey);
        if (!key) {
            finish(UpdateError(UpdateError::Kind::invalidPublicKey), done);
            return true;
        }
        // Until the reply is handled on the main queue, further checks are refused and canCheck
        // publishes false.
        checking = true;
        canCheck.send(false);
        HttpRequest request;
        request.url = configuration.feedURL;
        request.setHeader("Accept", "application/json");
        request.timeout = std::chrono::seconds(60);
        std::weak_ptr<State> weak = weak_from_this();
        http->send(std::move(request), [weak, key = *key, done](HttpResult result) {
            // The reply is moved to the main queue before any state is touched, so flags,
            // available and done are all handled there.
            MainQueue::async([weak, key, done, result = std::move(result)] {
                auto self = weak.lock();
                if (!self) return;
                self->checking = false;
                self->canCheck.send(true);
                self->finish(self->judge(result, key), done);
            });
        });
        return true;
    }

    UpdateCheckResult judge(const HttpResult& result, const QByteArray& key) const {
        // No response gives feedUnavailable, and a non-success answer gives badStatus carrying its
        // status code. Only a successful body reaches evaluateUpdateFeed.
        if (!result.hasResponse()) return UpdateError(UpdateError::Kind::feedUnavailable);
        const HttpResponse& response = result.response();
        if (!response.isSuccess()) return UpdateError(UpdateError::Kind::badStatus, response.status);
        return evaluateUpdateFeed(response.body, key, configuration.currentVersion, configuration.currentBuild,
                                  configuration.channel);
    }

    void finish(const UpdateCheckResult& result, const std::function<void(const UpdateCheckResult&)>& done) {
        if (const auto* error = std::get_if<UpdateError>(&result)) {
            qCWarning(lcUpdater).noquote() << "Update check failed:" << error->description();
        } else if (const auto* notice = std::get_if<UpdateNotice>(&result)) {
            // A notice is new unless both version and build match the stored one; for example,
            // 0.2.0 build 12 after 0.2.0 build 11 is new. The stored notice is replaced either
            // way.
            const bool isNew = !available || available->version != notice->version || available->build != notice->build;
            available = *notice;
            if (isNew) {
                if (presenter) {
                    presenter(*notice);
                } else {
                    qCInfo(lcUpdater).noquote() << notice->message();
                }
            }
        }
        // done receives every result, errors and UpToDate included.
        if (done) done(result);
    }
};

SignedFeedUpdater::SignedFeedUpdater(Configuration configuration, std::shared_ptr<HttpClient> http, UserDefaults& defaults,
                                     std::shared_ptr<Scheduler> scheduler)
    : state_(std::make_shared<State>(std::move(configuration), std::move(http), defaults, std::move(scheduler))) {}

// Cancels pending timers so they stop firing at all, rather than relying on their weak pointers.
SignedFeedUpdater::~SignedFeedUpdater() {
    if (state_->firstCheck) state_->firstCheck->cancel();
    state_->repeating.cancel();
}

void SignedFeedUpdater::start() {
    if (state_->started) return;
    state_->started = true;
    state_->canCheck.send(true);
    state_->reschedule();
}

bool SignedFeedUpdater::canCheckForUpdates() const { return state_->canCheck.value(); }
Publisher<bool> SignedFeedUpdater::canCheckForUpdatesPublisher() const { return state_->canCheck; }

bool SignedFeedUpdater::automaticallyChecksForUpdates() const { return state_->automaticChecks.value(); }

void SignedFeedUpdater::setAutomaticallyChecksForUpdates(bool value) {
    // The choice is stored even when unchanged, but publishing and rescheduling happen only on a
    // real change. Setting the same value therefore does not push the next automatic check back.
    state_->defaults.setBool(automaticChecksKey, value);
    if (state_->automaticChecks.value() == value) return;
    state_->automaticChecks.send(value);
    state_->reschedule();
}

Publisher<bool> SignedFeedUpdater::automaticallyChecksForUpdatesPublisher() const { return state_->automaticChecks; }

std::optional<UpdateNotice> SignedFeedUpdater::availableUpdate() const { return state_->available; }

bool SignedFeedUpdater::checkForUpdates(std::function<void(const UpdateCheckResult&)> done) {
    return state_->check(std::move(done));
}

void SignedFeedUpdater::setNoticePresenter(std::function<void(const UpdateNotice&)> presenter) {
    state_->presenter = std::move(presenter);
}

}  // namespace alignetta
