#pragma once

#include "authflow/AuthModels.h"
#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"
#include "platform/UserDefaults.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace alignetta {

// Decides whether the signed-in user is an administrator (offered the debug
// tooling). Answers at once from what the device knows -- the cached list of
// administrator accounts and the build's administrator addresses -- then asks
// the backend's account_flags table and caches its answer for the next launch.
// Main thread only.
class AdministratorFlag {
public:
    static inline const QString cachedAdminAccountIDsKey = QStringLiteral("Alignetta.CachedAdminAccountIDs");
    static inline const QString internalEmployeeType = QStringLiteral("internal_employee");

    AdministratorFlag(UserDefaults& defaults, QSet<QString> builtInAdminEmails, std::shared_ptr<HttpClient> http);
    ~AdministratorFlag();

    // The build's administrator addresses (comma-separated information key),
    // trimmed and lower-cased; empty unless the build sets them.
    static QSet<QString> builtInAdminEmails(const BundleInfo& info);

    bool isAppReviewAccount(const authflow::AuthUser& user) const;
    bool isBuiltInAdminEmail(const std::optional<QString>& email) const;
    // Read from the defaults each time, every entry lower-cased.
    QSet<QString> cachedAdminAccountIDs() const;
    bool isLocallyKnownAdmin(const authflow::AuthUser& user) const;
    // Adds or removes the identifier and writes the list back sorted, always.
    void updateCachedAdminAccountIDs(bool isAdmin, const QUuid& userID);

    // Cancels the lookup in flight, publishes the answer known at once, then
    // starts a lookup whose answer is published later unless a newer refresh
    // cancelled it. `publish` runs on the main thread.
    void refresh(const authflow::AuthState& state, const std::optional<AuthProjectConfiguration>& configuration,
                 std::function<void(bool)> publish);
    // Drops the lookup in flight: its answer is never published.
    void cancel();

    // Asks the backend; `completion` gets the answer on the main thread (the
    // local answer when the backend cannot tell).
    void fetchAdminStatus(const authflow::AuthUser& user, const QString& accessToken,
                          const AuthProjectConfiguration& configuration, std::function<void(bool)> completion);

private:
    bool handleLookupResult(const authflow::AuthUser& user, const HttpResult& result);

    UserDefaults& defaults_;
    QSet<QString> builtInAdminEmails_;
    std::shared_ptr<HttpClient> http_;
    // Renewed by every refresh; a lookup publishes only while its generation is current.
    std::shared_ptr<int> generation_ = std::make_shared<int>(0);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace alignetta
