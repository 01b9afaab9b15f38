#include "online/BackendRequest.h"

#include <QStringList>

namespace alignetta::backendrequest {

namespace {
// Characters left as they are inside a query item; '&', '=', '+' and '#' are
// always encoded.
const QByteArray queryKeep = "!$'()*,;:@/?";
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
    url.setQuery(pairs.isEmpty() ? QString() : pairs.join(u'&'), QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    return url;
}

HttpRequest request(const QUrl& url, const AuthProjectConfiguration& configuration, const QString& token) {
    HttpRequest result;
    result.url = url;
    result.timeout = std::chrono::seconds(60);
    result.setHeader("apikey", configuration.supabaseKey.toUtf8());
    result.setHeader("Authorization", "Bearer " + token.toUtf8());
    return result;
}

}  // namespace alignetta::backendrequest
