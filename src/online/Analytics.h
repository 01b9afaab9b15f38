#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace alignetta {

class BundleInfo;
class HttpClient;
class UserDefaults;

// Product events: an event name and a few properties, fire and forget.
// Property values are told apart by their QVariant type: QString, bool,
// qint64, double, float and QUuid are sent; everything else (int and other
// integer widths, dates, lists, maps, byte arrays, null) is dropped, so pass
// counts as qint64.
class AnalyticsTracking {
public:
    virtual ~AnalyticsTracking() = default;
    // Returns at once and never reports a failure. Callable from any thread.
    virtual void track(const QString& event, const QVariantMap& properties = {}) = 0;
    // For the quit path: waits, at most `timeout` and without running the
    // event loop, until the events tracked so far have been sent (or
    // failed). Returns whether none is still in flight.
    virtual bool waitForPendingSends(std::chrono::milliseconds timeout) { return (void)timeout, true; }
};

class NoopAnalyticsService final : public AnalyticsTracking {
public:
    void track(const QString&, const QVariantMap& = {}) override {}
};

struct PostHogAnalyticsConfiguration {
    QString projectToken;
    QUrl apiHost;  // https with a host when resolved (or plain http on this machine)

    static constexpr const char* defaultHost = "https://us.i.posthog.com";

    friend bool operator==(const PostHogAnalyticsConfiguration&, const PostHogAnalyticsConfiguration&) = default;

    // Token from "AlignettaPostHogProjectToken", else ALIGNETTA_POSTHOG_PROJECT_TOKEN,
    // else POSTHOG_PROJECT_TOKEN; host from "AlignettaPostHogHost", else
    // ALIGNETTA_POSTHOG_HOST, else POSTHOG_API_HOST, else the default host.
    // No token, or a host that is not https with a host: none. Plain http is
    // taken only for a loopback address (127.0.0.1, ::1, localhost), where
    // nothing leaves the machine: a local collector or a test endpoint.
    static std::optional<PostHogAnalyticsConfiguration> resolve(const BundleInfo& bundle);
    static std::optional<PostHogAnalyticsConfiguration> resolve();

    static std::optional<QString> lookupValue(const QString& infoKey, const QStringList& environmentNames,
                                              const BundleInfo& bundle);
    // Trimmed text; none when empty or starting with "$(" or "__".
    static std::optional<QString> normalizedValue(const std::optional<QString>& value);
    static std::optional<QUrl> apiHostURL(const QString& text);
};

class PostHogAnalyticsService final : public AnalyticsTracking {
public:
    static constexpr const char* installIDKey = "Alignetta.Analytics.InstallID";
    static constexpr const char* optedOutKey = "Alignetta.Analytics.OptedOut";

    PostHogAnalyticsService(PostHogAnalyticsConfiguration configuration, UserDefaults& userDefaults,
                            std::shared_ptr<HttpClient> http, const BundleInfo& bundle);
    // The standard user defaults, the shared HTTP client and the compiled-in keys.
    explicit PostHogAnalyticsService(PostHogAnalyticsConfiguration configuration);

    void track(const QString& event, const QVariantMap& properties = {}) override;
    bool waitForPendingSends(std::chrono::milliseconds timeout) override;

    QJsonObject eventPayload(const QString& event, const QVariantMap& properties);
    QString installID();

    // The user's opt-out, in the standard user defaults.
    static bool isOptedOut();
    static void setIsOptedOut(bool value);

    static QJsonObject sanitizedProperties(const QVariantMap& properties);
    static std::optional<QJsonValue> sanitizedValue(const QVariant& value);

    // The capture endpoint: the host URL with "i/v0/e/" appended as a path.
    QUrl captureURL() const;

    const PostHogAnalyticsConfiguration& configuration() const { return configuration_; }
    const QString& appSessionID() const { return appSessionID_; }

private:
    PostHogAnalyticsConfiguration configuration_;
    UserDefaults& userDefaults_;
    std::shared_ptr<HttpClient> http_;
    QString appSessionID_;
    QString appVersion_;
    QString appBuild_;
    QString releaseChannel_;
    std::shared_ptr<std::atomic<int>> sendsInFlight_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace alignetta
