#pragma once

#include "authflow/AuthModels.h"

#include "platform/UserDefaults.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace alignetta::authflow {

// Settings keys of the app-review account. Both must be set (a UUID and an
// e-mail address) for the reviewer path to exist; by default it is off.
inline const QString kAppReviewEmailAddressKey = QStringLiteral("AuthFlow.AppReviewEmailAddress");
inline const QString kAppReviewUserIDKey = QStringLiteral("AuthFlow.AppReviewUserID");

// The placeholder token of the local app-review session; it is never sent.
inline const QString kAppReviewAccessToken = QStringLiteral("app-review-local-token");

// The account that an app reviewer signs in as without a code: entering its
// e-mail address starts a local session for its user id. Read from settings
// so that no build carries a way in.
struct AppReviewAccount {
    QUuid userID;
    QString emailAddress;  // trimmed, lower-cased

    // The configured account, or nothing when either value is missing or invalid.
    static std::optional<AppReviewAccount> fromDefaults(const UserDefaults& defaults);

    // Whether an entered address is the reviewer's (compared trimmed and lower-cased).
    bool isReviewerAddress(const QString& email) const;
    // Whether a signed-in user is the app-review account (same id, or same address).
    bool matches(const AuthUser& user) const;
    // The signed-in state of the local app-review session.
    AuthState state() const;
};

// The application shell's test for app-review accounts; false while none is configured.
bool isAppReviewAccount(const AuthUser& user, const UserDefaults& defaults = UserDefaults::standard());

// Trims white space and line breaks from both ends and lower-cases: the form
// in which the e-mail code flow sends and compares addresses.
QString normalizedEmailAddress(const QString& email);

}  // namespace alignetta::authflow
