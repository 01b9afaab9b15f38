/*
 * Reads the app-review account from settings, tests entered addresses and signed-in users against
 * it, and builds its local signed-in state; addresses are normalized on both sides before any
 * comparison.
 */
#include "authflow/AppReviewAccount.h"

namespace alignetta::authflow {

QString normalizedEmailAddress(const QString& email) { return email.trimmed().toLower(); }

std::optional<AppReviewAccount> AppReviewAccount::fromDefaults(const UserDefaults& defaults) {
    const QString email = normalizedEmailAddress(defaults.string(kAppReviewEmailAddressKey).value_or(QString()));
    const QString idText = defaults.string(kAppReviewUserIDKey).value_or(QString()).trimmed();
    const QUuid id = QUuid::fromString(idText);
    // An id that QUuid cannot parse comes back null, so a malformed id turns the account off just
    // as a missing one does.
    if (email.isEmpty() || id.isNull()) return std::nullopt;
    return AppReviewAccount{id, email};
}

bool AppReviewAccount::isReviewerAddress(const QString& email) const {
    return normalizedEmailAddress(email) == emailAddress;
}

bool AppReviewAccount::matches(const AuthUser& user) const {
    // A user without an e-mail can still match by id.
    return user.id == userID || (user.email && isReviewerAddress(*user.email));
}

AuthState AppReviewAccount::state() const {
    return AuthState::authenticated(AuthUser(userID, emailAddress),
                                    AuthSessionSnapshot(kAppReviewAccessToken, std::nullopt, std::nullopt));
}

bool isAppReviewAccount(const AuthUser& user, const UserDefaults& defaults) {
    const auto account = AppReviewAccount::fromDefaults(defaults);
    return account && account->matches(user);
}

}  // namespace alignetta::authflow
