/*
 * Builds HTTP requests against the backend's table endpoints. tableURL joins a base URL and a
 * table path and percent-encodes the query pairs. The private request helper wraps that URL with
 * the shared timeout, the key header and the bearer header. get and post then add their
 * method-specific headers, and post also adds the body.
 */
#include "online/BackendRequest.h"

#include <QStringList>

namespace alignetta::backendrequest {

namespace {
// Characters left as they are inside a query item; '&', '=', '+' and '#' are
// always encoded.
const QByteArray queryKeep = "!$'()*,;:@/?";

// The public key goes into "apikey" and the caller's token follows "Bearer ". An empty token still
// produces the header value "Bearer ".
std::optional<HttpRequest> request(const AuthProjectConfiguration& configuration, const QString& path, const QueryItems& items,
                                   const QString& token) {
    const auto url = tableURL(configuration.supabaseURL, path, items);
    if (!url) return std::nullopt;
    HttpRequest result;
    result.url = *url;
    result.timeout = std::chrono::seconds(60);
    result.setHeader("apikey", configuration.supabaseKey.toUtf8());
    result.setHeader("Authorization", "Bearer " + token.toUtf8());
    return result;
}
}  // namespace

std::optional<QUrl> tableURL(const QUrl& base, const QString& path, const QueryItems& items) {
    if (!base.isValid() || base.scheme().isEmpty() || base.host().isEmpty()) return std::nullopt;
    QUrl url = base;
    QString basePath = url.path();
    while (basePath.endsWith(u'/')) basePath.chop(1);
    url.setPath(basePath + path);
    QStringList pairs;
    for (const auto& [name, value] : items) {
        pairs << QString::fromLatin1(QUrl::toPercentEncoding(name, queryKeep) + '=' + QUrl::toPercentEncoding(value, queryKeep));
    }
    // The base URL's own query is always replaced; with no items it is cleared instead of being
    // left as a bare "?".
    url.setQuery(pairs.isEmpty() ? QString() : pairs.join(u'&'), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

std::optional<HttpRequest> get(const AuthProjectConfiguration& configuration, const QString& path, const QueryItems& items,
                               const QString& token) {
    auto result = request(configuration, path, items, token);
    if (result) result->setHeader("Accept", "application/json");
    return result;
}

std::optional<HttpRequest> post(const AuthProjectConfiguration& configuration, const QString& path, const QueryItems& items,
                                const QString& token, const QByteArray& prefer, QByteArray body) {
    // Unlike get, no Accept header is set. The Prefer value is passed through unchanged, even when
    // empty.
    auto result = request(configuration, path, items, token);
    if (!result) return std::nullopt;
    result->method = "POST";
    result->setHeader("Content-Type", "application/json");
    result->setHeader("Prefer", prefer);
    result->body = std::move(body);
    return result;
}

}  // namespace alignetta::backendrequest
