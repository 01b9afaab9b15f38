#pragma once

#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// Requests to the backend's tables, shared by the history sync and the
// feedback service.
namespace alignetta::backendrequest {

using QueryItems = QList<QPair<QString, QString>>;

// What a service reports when the backend address forms no request URL.
inline const QString badURLDescription = QStringLiteral("The backend address cannot form a request URL.");

// The table path appended to the base URL as a path component, with the
// query items in order, percent-encoded so that a value can never split or
// end the query. None when no valid URL results.
std::optional<QUrl> tableURL(const QUrl& base, const QString& path, const QueryItems& items);

// Both carry the 60 s timeout, "apikey" (the public key) and "Authorization"
// ("Bearer " + token); none when no valid URL results.
// GET asking for JSON ("Accept").
std::optional<HttpRequest> get(const AuthProjectConfiguration& configuration, const QString& path, const QueryItems& items,
                               const QString& token);
// POST of a JSON body ("Content-Type") with the given "Prefer".
std::optional<HttpRequest> post(const AuthProjectConfiguration& configuration, const QString& path, const QueryItems& items,
                                const QString& token, const QByteArray& prefer, QByteArray body);

}  // namespace alignetta::backendrequest
