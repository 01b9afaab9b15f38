#pragma once

#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <optional>

// Requests to the backend's tables, shared by the history sync and the
// feedback service.
namespace alignetta::backendrequest {

using QueryItems = QList<QPair<QString, QString>>;

// The table path appended to the base URL as a path component, with the
// query items in order, percent-encoded so that a value can never split or
// end the query. None when no valid URL results.
std::optional<QUrl> tableURL(const QUrl& base, const QString& path, const QueryItems& items);

// GET with the 60 s timeout, "apikey" (the public key) and "Authorization"
// ("Bearer " + token).
HttpRequest request(const QUrl& url, const AuthProjectConfiguration& configuration, const QString& token);

}  // namespace alignetta::backendrequest
