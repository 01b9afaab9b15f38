/*
 * Decides the administrator flag in two steps: refresh publishes a local answer at once from the
 * cached account list and the built-in addresses, then fetchAdminStatus queries the account_flags
 * table over HTTP and handleLookupResult turns the reply into the final answer, updating the
 * cached list. A shared generation token lets a newer refresh or cancel silence an older lookup,
 * and alive_ keeps a reply that arrives after destruction from touching the object. A failed or
 * malformed reply falls back to the local answer and leaves the cache alone.
 */
#include "appstate/AdministratorFlag.h"

#include "authflow/AppReviewAccount.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <algorithm>

namespace alignetta {

ALIGNETTA_LOGGING_CATEGORY(lcAdministratorFlag, "AppState")

namespace {

// Cache entries use this braceless lower-case form; cachedAdminAccountIDs lower-cases what it
// reads, so both sides match.
QString canonicalLowerID(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower(); }

}  // namespace

AdministratorFlag::AdministratorFlag(UserDefaults& defaults, QSet<QString> builtInAdminEmails,
                                     std::shared_ptr<HttpClient> http)
    : defaults_(defaults), builtInAdminEmails_(std::move(builtInAdminEmails)), http_(std::move(http)) {}

// Callbacks test alive_ for expiry, which happens when the member is destroyed after this body
// runs.
AdministratorFlag::~AdministratorFlag() { *alive_ = false; }

QSet<QString> AdministratorFlag::builtInAdminEmails(const BundleInfo& info) {
    QSet<QString> emails;
    const QString list = info.string(QString::fromLatin1(infokeys::adminEmails)).value_or(QString());
    // SkipEmptyParts drops empty pieces such as the one in "a@x,,b@x"; entries that normalize to
    // empty are dropped too.
    for (const QString& entry : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString email = authflow::normalizedEmailAddress(entry);
        if (!email.isEmpty()) emails.insert(email);
    }
    return emails;
}

bool AdministratorFlag::isAppReviewAccount(const authflow::AuthUser& user) const {
    return authflow::isAppReviewAccount(user, defaults_);
}

bool AdministratorFlag::isBuiltInAdminEmail(const std::optional<QString>& email) const {
    if (!email) return false;
    const QString normalized = authflow::normalizedEmailAddress(*email);
    return !normalized.isEmpty() && builtInAdminEmails_.contains(normalized);
}

QSet<QString> AdministratorFlag::cachedAdminAccountIDs() const {
    QSet<QString> ids;
    for (const QString& id : defaults_.stringArray(cachedAdminAccountIDsKey).value_or(QStringList())) ids.insert(id.toLower());
    return ids;
}

bool AdministratorFlag::isLocallyKnownAdmin(const authflow::AuthUser& user) const {
    // The review account is never an administrator, even when its ID is cached or its address is
    // built in.
    if (isAppReviewAccount(user)) return false;
    if (cachedAdminAccountIDs().contains(canonicalLowerID(user.id))) return true;
    return isBuiltInAdminEmail(user.email);
}

void AdministratorFlag::updateCachedAdminAccountIDs(bool isAdmin, const QUuid& userID) {
    QSet<QString> ids = cachedAdminAccountIDs();
    if (isAdmin) {
        ids.insert(canonicalLowerID(userID));
    } else {
        ids.remove(canonicalLowerID(userID));
    }
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    defaults_.setStringArray(cachedAdminAccountIDsKey, sorted);
}

// Replaces the shared token rather than bumping it in place: lookups hold only a weak_ptr, so the
// old token dies here and their expired() check returns true. The count itself is never compared.
void AdministratorFlag::cancel() { generation_ = std::make_shared<int>(*generation_ + 1); }

void AdministratorFlag::refresh(const authflow::AuthState& state,
                                const std::optional<AuthProjectConfiguration>& configuration,
                                std::function<void(bool)> publish) {
    // Cancelling first means an older lookup can never overwrite the answer published below.
    cancel();
    const authflow::AuthUser* user = state.user();
    const authflow::AuthSessionSnapshot* session = state.session();
    // Without a configuration, a signed-in user with a session, or for the review account, the
    // answer is false and no lookup starts.
    if (!configuration || !state.isAuthenticated() || !user || !session || isAppReviewAccount(*user)) {
        publish(false);
        return;
    }
    // Local answer first, so a cached administrator sees the flag at once, before the network
    // replies.
    publish(isLocallyKnownAdmin(*user));
    std::weak_ptr<int> generation = generation_;
    fetchAdminStatus(*user, session->accessToken, *configuration, [generation, publish](bool isAdmin) {
        if (generation.expired()) return;  // a newer refresh took over
        publish(isAdmin);
    });
}

void AdministratorFlag::fetchAdminStatus(const authflow::AuthUser& user, const QString& accessToken,
                                         const AuthProjectConfiguration& configuration,
                                         std::function<void(bool)> completion) {
    QUrl url = configuration.supabaseURL;
    QString path = url.path();
    // Trims one trailing slash, so a base path of "/" becomes "/rest/v1/account_flags" rather than
    // "//rest/v1/account_flags".
    if (path.endsWith(QLatin1Char('/'))) path.chop(1);
    url.setPath(path + QStringLiteral("/rest/v1/account_flags"));
    // A URL that cannot be used reports the local answer at once, before this call returns.
    if (!url.isValid() || url.isRelative()) {
        completion(isLocallyKnownAdmin(user));
        return;
    }
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("select"), QStringLiteral("account_type"));
    // PostgREST filter user_id=eq.<ID>; the ID goes out upper-case, unlike the lower-case cache
    // key.
    query.addQueryItem(QStringLiteral("user_id"), QStringLiteral("eq.") + user.id.toString(QUuid::WithoutBraces).toUpper());
    url.setQuery(query);

    HttpRequest request;
    request.url = url;
    request.timeout = std::chrono::seconds(60);
    request.setHeader("apikey", configuration.supabaseKey.toUtf8());
    request.setHeader("Authorization", "Bearer " + accessToken.toUtf8());
    request.setHeader("Accept", "application/json");

    std::weak_ptr<bool> alive = alive_;
    // The reply may arrive on another thread; it is moved to the main queue, and alive_ is checked
    // there before `this` is touched.
    http_->send(std::move(request), [this, alive, user, completion](HttpResult result) {
        MainQueue::async([this, alive, user, completion, result = std::move(result)] {
            if (alive.expired()) return;
            completion(handleLookupResult(user, result));
        });
    });
}

bool AdministratorFlag::handleLookupResult(const authflow::AuthUser& user, const HttpResult& result) {
    // Transport errors, failure statuses and malformed bodies all log, return the local answer and
    // leave the cached list unchanged.
    if (!result.hasResponse()) {
        const HttpError& error = *result.error();
        qCCritical(lcAdministratorFlag).noquote() << "Account flag lookup failed:" << error.description();
        return isLocallyKnownAdmin(user);
    }
    const HttpResponse& response = result.response();
    if (!response.isSuccess()) {
        qCCritical(lcAdministratorFlag).noquote() << "Account flag lookup failed with status" << response.status;
        return isLocallyKnownAdmin(user);
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
    QString decodeFailure;
    if (parseError.error != QJsonParseError::NoError) {
        decodeFailure = parseError.errorString();
    } else if (!document.isArray()) {
        decodeFailure = QStringLiteral("expected an array of account flags");
    } else {
        // Every row must carry a text account_type, otherwise the whole reply counts as malformed.
        for (const QJsonValue& row : document.array()) {
            if (!row.isObject() || !row.toObject().value(QStringLiteral("account_type")).isString()) {
                decodeFailure = QStringLiteral("an account flag has no account_type text");
                break;
            }
        }
    }
    if (!decodeFailure.isEmpty()) {
        qCCritical(lcAdministratorFlag).noquote() << "Account flag lookup failed:" << decodeFailure;
        return isLocallyKnownAdmin(user);
    }
    const QJsonArray rows = document.array();
    // Only the first row decides. An empty array or another type removes the cached ID, yet a
    // built-in address still yields true below.
    if (!rows.isEmpty() && rows.first().toObject().value(QStringLiteral("account_type")).toString() == internalEmployeeType) {
        updateCachedAdminAccountIDs(true, user.id);
        return true;
    }
    updateCachedAdminAccountIDs(false, user.id);
    return isLocallyKnownAdmin(user);
}

}  // namespace alignetta
