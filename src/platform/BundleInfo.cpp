/*
 * Serves build information and environment values for configuration lookups. main() builds one
 * shared BundleInfo from the compiled-in JSON object and a snapshot of the process environment.
 * string narrows a key to text, and configurationValue prefers a non-blank info key over
 * environment variables. resolveAuthProjectConfiguration uses that lookup for the Supabase URL and
 * anonymous key, logging why sign-in is disabled when either is missing or the URL is invalid.
 */
#include "platform/BundleInfo.h"

#include "platform/Log.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QProcessEnvironment>

namespace alignetta {

namespace detail {
// Generated from resources/Info.json at configure time.
extern const char kBundleInfoJson[];
}  // namespace detail

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcBundleConfiguration, "Launch")

QJsonObject compiledInfo() {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(detail::kBundleInfoJson), &error);
    // A parse failure or non-object document is logged and yields an empty object, so every key
    // lookup then returns none.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCCritical(lcBundleConfiguration) << "The compiled-in information keys are not a JSON object:" << error.errorString();
        return {};
    }
    return document.object();
}

QHash<QString, QString> processEnvironment() {
    QHash<QString, QString> result;
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : environment.keys()) result.insert(name, environment.value(name));
    return result;
}
}  // namespace

BundleInfo::BundleInfo(QJsonObject info, QHash<QString, QString> environment)
    : info_(std::move(info)), environment_(std::move(environment)) {}

const BundleInfo& BundleInfo::main() {
    // Built once on first use as a function-local static; environment changes made afterwards are
    // not seen.
    static const BundleInfo instance(compiledInfo(), processEnvironment());
    return instance;
}

std::optional<QJsonValue> BundleInfo::value(const QString& key) const {
    const auto it = info_.constFind(key);
    if (it == info_.constEnd()) return std::nullopt;
    return it.value();
}

std::optional<QString> BundleInfo::string(const QString& key) const {
    const auto found = value(key);
    // A present key of another JSON type, such as a number, reads as none.
    if (!found || !found->isString()) return std::nullopt;
    return found->toString();
}

std::optional<QString> BundleInfo::environmentValue(const QString& name) const {
    const auto it = environment_.constFind(name);
    if (it == environment_.constEnd()) return std::nullopt;
    return it.value();
}

std::optional<QString> BundleInfo::configurationValue(const QString& key, const QStringList& environmentNames) const {
    if (const auto text = string(key)) {
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    for (const QString& name : environmentNames) {
        if (const auto text = environmentValue(name)) {
            const QString trimmed = text->trimmed();
            if (!trimmed.isEmpty()) return trimmed;
        }
    }
    return std::nullopt;
}

std::optional<QUrl> validatedSupabaseURL(const QString& text) {
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().toLower() != u"https" || url.host().isEmpty()) return std::nullopt;
    return url;
}

std::optional<AuthProjectConfiguration> resolveAuthProjectConfiguration(const BundleInfo& bundle) {
    const auto urlText = bundle.configurationValue(infokeys::supabaseURL, {"ALIGNETTA_SUPABASE_URL", "SUPABASE_URL"});
    std::optional<QString> key;
    // The key is looked up only once a URL is found; both missing cases share one log message.
    if (urlText) key = bundle.configurationValue(infokeys::supabaseAnonKey, {"ALIGNETTA_SUPABASE_ANON_KEY", "SUPABASE_ANON_KEY"});
    if (!urlText || !key) {
        qCCritical(lcBundleConfiguration) << "Auth config missing. Email-code sign in is disabled until Alignetta Supabase values are set.";
        return std::nullopt;
    }
    const auto url = validatedSupabaseURL(*urlText);
    if (!url) {
        qCCritical(lcBundleConfiguration)
            << "Auth config invalid. AlignettaSupabaseURL must be a full https URL with a host, for example https://your-project.supabase.co";
        return std::nullopt;
    }
    return AuthProjectConfiguration{*url, *key};
}

}  // namespace alignetta
