/*
 * Sends product events to a PostHog capture endpoint. Configuration is resolved first, from a
 * bundle key and then environment variables, and a host is accepted only over https, or over plain
 * http to a loopback address. Each track call builds a JSON payload: fixed app properties are
 * merged with the caller's sanitized properties and keyed by an install ID kept in user defaults.
 * The payload is posted through the HTTP client and counted in a shared in-flight counter that the
 * completion decrements. waitForPendingSends polls that counter, and the opt-out flag also lives
 * in user defaults.
 */
#include "online/Analytics.h"

#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QJsonDocument>
#include <QUuid>

#include <cmath>

namespace alignetta {

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcAnalytics, "Analytics")

QString upperUuid(const QUuid& uuid) { return uuid.toString(QUuid::WithoutBraces).toUpper(); }

// Falls back to the literal "unknown" when the bundle lacks the key, so the payload always carries
// the version, build and channel fields.
QString bundleText(const BundleInfo& bundle, const char* key) {
    return bundle.string(QString::fromLatin1(key)).value_or(QStringLiteral("unknown"));
}
}  // namespace

// Returns none without a usable token. A host missing from every source falls back to defaultHost,
// but a host that is present and rejected by apiHostURL yields none instead of the default.
std::optional<PostHogAnalyticsConfiguration> PostHogAnalyticsConfiguration::resolve(const BundleInfo& bundle) {
    const auto token = lookupValue(infokeys::postHogProjectToken, {"ALIGNETTA_POSTHOG_PROJECT_TOKEN", "POSTHOG_PROJECT_TOKEN"}, bundle);
    if (!token) return std::nullopt;
    const QString hostText = lookupValue(infokeys::postHogHost, {"ALIGNETTA_POSTHOG_HOST", "POSTHOG_API_HOST"}, bundle)
                                 .value_or(QString::fromLatin1(defaultHost));
    const auto host = apiHostURL(hostText);
    if (!host) return std::nullopt;
    return PostHogAnalyticsConfiguration{*token, *host};
}

std::optional<PostHogAnalyticsConfiguration> PostHogAnalyticsConfiguration::resolve() { return resolve(BundleInfo::main()); }

// The bundle key wins over every environment name, and the names are tried in list order. A source
// whose value normalizes to none is skipped instead of ending the search, so a blank bundle entry
// still lets an environment variable through.
std::optional<QString> PostHogAnalyticsConfiguration::lookupValue(const QString& infoKey, const QStringList& environmentNames,
                                                                  const BundleInfo& bundle) {
    if (const auto text = bundle.string(infoKey)) {
        if (auto value = normalizedValue(*text)) return value;
    }
    for (const QString& name : environmentNames) {
        if (const auto text = bundle.environmentValue(name)) {
            if (auto value = normalizedValue(*text)) return value;
        }
    }
    return std::nullopt;
}

std::optional<QString> PostHogAnalyticsConfiguration::normalizedValue(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    // Whitespace-only input is empty after trimming and so counts as missing.
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty() || trimmed.startsWith(QStringLiteral("$(")) || trimmed.startsWith(QStringLiteral("__"))) {
        return std::nullopt;
    }
    return trimmed;
}

std::optional<QUrl> PostHogAnalyticsConfiguration::apiHostURL(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const QString host = url.host().toLower();
    const bool loopback = host == u"127.0.0.1" || host == u"::1" || host == u"localhost";
    if (scheme != u"https" && !(scheme == u"http" && loopback)) return std::nullopt;
    return url;
}

// The session ID is created once per service object, so every event from this instance shares it;
// the install ID is read from user defaults for each event instead.
PostHogAnalyticsService::PostHogAnalyticsService(PostHogAnalyticsConfiguration configuration, UserDefaults& userDefaults,
                                                 std::shared_ptr<HttpClient> http, const BundleInfo& bundle)
    : configuration_(std::move(configuration)),
      userDefaults_(userDefaults),
      http_(std::move(http)),
      appSessionID_(upperUuid(QUuid::createUuid())),
      appVersion_(bundleText(bundle, infokeys::shortVersion)),
      appBuild_(bundleText(bundle, infokeys::buildNumber)),
      releaseChannel_(bundleText(bundle, infokeys::releaseChannel)) {}

PostHogAnalyticsService::PostHogAnalyticsService(PostHogAnalyticsConfiguration configuration)
    : PostHogAnalyticsService(std::move(configuration), UserDefaults::standard(), sharedHttpClient(), BundleInfo::main()) {}

// These static accessors always use the standard user defaults, whereas track reads the opt-out
// from the userDefaults_ the instance was given; the two read the same flag only when the instance
// was built with the standard defaults.
bool PostHogAnalyticsService::isOptedOut() { return UserDefaults::standard().boolValue(optedOutKey); }

void PostHogAnalyticsService::setIsOptedOut(bool value) { UserDefaults::standard().setBool(optedOutKey, value); }

QUrl PostHogAnalyticsService::captureURL() const {
    QUrl url = configuration_.apiHost;
    QString path = url.path();
    if (!path.endsWith(u'/')) path += u'/';
    url.setPath(path + QStringLiteral("i/v0/e/"));
    return url;
}

// A blank or whitespace-only event name and an opted-out user both return before any request is
// built, so neither changes the in-flight count.
void PostHogAnalyticsService::track(const QString& event, const QVariantMap& properties) {
    if (event.trimmed().isEmpty()) return;
    if (userDefaults_.boolValue(optedOutKey)) return;

    HttpRequest request;
    request.method = "POST";
    request.url = captureURL();
    request.timeout = std::chrono::seconds(60);
    request.setHeader("Content-Type", "application/json");
    request.body = QJsonDocument(eventPayload(event, properties)).toJson(QJsonDocument::Compact);

    // The count rises before send, so a concurrent waitForPendingSends cannot see zero while this
    // request is pending. The completion holds its own shared_ptr to the counter, so the decrement
    // has a live target even if the service is destroyed first.
    ++*sendsInFlight_;
    http_->send(std::move(request), [inFlight = sendsInFlight_](HttpResult result) {
        --*inFlight;
        // Failures are only logged at debug level and never reach the caller. The error
        // description goes through privateValue, and any status of 300 or above is logged as a
        // rejection.
        if (!result.hasResponse()) {
            qCDebug(lcAnalytics).noquote() << "Analytics event failed:" << logging::privateValue(result.error()->description());
        } else if (result.response().status >= 300) {
            qCDebug(lcAnalytics, "Analytics event returned HTTP %ld", static_cast<long>(result.response().status));
        }
    });
}

bool PostHogAnalyticsService::waitForPendingSends(std::chrono::milliseconds timeout) {
    // Completions run on the client's own thread: nothing here needs the
    // event loop, which may be gone already (a lost display ends the app
    // from inside it).
    QDeadlineTimer deadline(timeout);
    while (sendsInFlight_->load() > 0 && !deadline.hasExpired()) QThread::msleep(5);
    // Polls every 5 ms and returns false when the deadline passed with sends still counted; a zero
    // timeout checks the count without sleeping.
    return sendsInFlight_->load() == 0;
}

// Caller properties are inserted after the fixed ones, so a caller key such as "platform" replaces
// the fixed value. Building a payload may also create and persist the install ID.
QJsonObject PostHogAnalyticsService::eventPayload(const QString& event, const QVariantMap& properties) {
    QJsonObject merged{
        {"$lib", "alignetta-macos"},         {"app_version", appVersion_},       {"app_build", appBuild_},
        {"release_channel", releaseChannel_}, {"app_session_id", appSessionID_}, {"platform", "macos"},
    };
    const QJsonObject sanitized = sanitizedProperties(properties);
    for (auto it = sanitized.begin(); it != sanitized.end(); ++it) merged.insert(it.key(), it.value());
    return QJsonObject{
        {"api_key", configuration_.projectToken},
        {"event", event},
        {"distinct_id", installID()},
        {"properties", merged},
    };
}

// An empty stored string counts as missing and is replaced. The first call writes a new uppercase
// UUID, and later calls read it back from user defaults.
QString PostHogAnalyticsService::installID() {
    if (const auto stored = userDefaults_.string(installIDKey); stored && !stored->isEmpty()) return *stored;
    const QString created = upperUuid(QUuid::createUuid());
    userDefaults_.setString(installIDKey, created);
    return created;
}

// Entries whose value sanitizedValue rejects are dropped silently, key and all.
QJsonObject PostHogAnalyticsService::sanitizedProperties(const QVariantMap& properties) {
    QJsonObject result;
    for (auto it = properties.begin(); it != properties.end(); ++it) {
        if (auto value = sanitizedValue(it.value())) result.insert(it.key(), *value);
    }
    return result;
}

// Switches on the exact stored meta type without converting, so a value is sent only when its type
// is one of the listed cases. NaN and infinite doubles or floats are dropped because JSON numbers
// cannot hold them.
std::optional<QJsonValue> PostHogAnalyticsService::sanitizedValue(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::QString: return QJsonValue(value.toString());
    case QMetaType::Bool: return QJsonValue(value.toBool());
    case QMetaType::LongLong: return QJsonValue(value.toLongLong());
    case QMetaType::Double: {
        const double number = value.toDouble();
        if (!std::isfinite(number)) return std::nullopt;
        return QJsonValue(number);
    }
    case QMetaType::Float: {
        const float number = value.toFloat();
        if (!std::isfinite(number)) return std::nullopt;
        return QJsonValue(static_cast<double>(number));
    }
    // UUID values go out in the same uppercase, brace-free form as the session and install IDs.
    case QMetaType::QUuid: return QJsonValue(upperUuid(value.toUuid()));
    default: return std::nullopt;
    }
}

}  // namespace alignetta
