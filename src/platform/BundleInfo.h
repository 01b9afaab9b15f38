#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace alignetta {

// The application's information keys, compiled in from resources/Info.json
// (values set at configure time, see the top-level CMakeLists.txt), together
// with the process environment that may stand in for some of them.
class BundleInfo {
public:
    BundleInfo(QJsonObject info, QHash<QString, QString> environment);

    // The compiled-in keys and the process environment, read once.
    static const BundleInfo& main();

    // The raw value of an information key; absent when the key is missing.
    std::optional<QJsonValue> value(const QString& key) const;
    // The value when it is a JSON string (not trimmed); absent otherwise.
    std::optional<QString> string(const QString& key) const;
    // The value of an environment variable when it is set (possibly empty).
    std::optional<QString> environmentValue(const QString& name) const;

    // The information key's string value trimmed, when that is not empty;
    // otherwise the first of the environment variables, in order, whose
    // trimmed value is not empty; otherwise absent. No other filtering.
    std::optional<QString> configurationValue(const QString& key, const QStringList& environmentNames) const;

    const QJsonObject& info() const { return info_; }
    const QHash<QString, QString>& environment() const { return environment_; }

private:
    QJsonObject info_;
    QHash<QString, QString> environment_;
};

namespace infokeys {
inline constexpr char shortVersion[] = "CFBundleShortVersionString";
inline constexpr char buildNumber[] = "CFBundleVersion";
inline constexpr char releaseChannel[] = "AlignettaReleaseChannel";
inline constexpr char supabaseURL[] = "AlignettaSupabaseURL";
inline constexpr char supabaseAnonKey[] = "AlignettaSupabaseAnonKey";
inline constexpr char postHogProjectToken[] = "AlignettaPostHogProjectToken";
inline constexpr char postHogHost[] = "AlignettaPostHogHost";
// Update feed (an https URL) and the Ed25519 public key that signs its items
// (base64 of the 32 raw key bytes).
inline constexpr char updateFeedURL[] = "AlignettaUpdateFeedURL";
inline constexpr char updatePublicKey[] = "AlignettaUpdatePublicKey";
// Administrator e-mail addresses of this build, comma-separated; empty by default.
inline constexpr char adminEmails[] = "AlignettaAdminEmails";
}  // namespace infokeys

// The hosted backend project: base URL (https with a host) and public key.
struct AuthProjectConfiguration {
    QUrl supabaseURL;
    QString supabaseKey;

    friend bool operator==(const AuthProjectConfiguration&, const AuthProjectConfiguration&) = default;
};

// The trimmed text parsed as a URL when its scheme is https (any letter case)
// and it has a non-empty host; absent otherwise.
std::optional<QUrl> validatedSupabaseURL(const QString& text);

// The backend configuration from the information keys or the environment:
// URL from "AlignettaSupabaseURL", else ALIGNETTA_SUPABASE_URL, else
// SUPABASE_URL; key (read only when a URL exists) from
// "AlignettaSupabaseAnonKey", else ALIGNETTA_SUPABASE_ANON_KEY, else
// SUPABASE_ANON_KEY. A missing value or an invalid URL is logged at error
// level and gives no configuration (sign-in and sync stay disabled).
std::optional<AuthProjectConfiguration> resolveAuthProjectConfiguration(const BundleInfo& bundle = BundleInfo::main());

}  // namespace alignetta
