#pragma once

#include "authflow/AuthModels.h"

#include "platform/UserDefaults.h"

namespace alignetta::authflow {

// The last signed-in user as other parts of the application read it from the
// user defaults: compact JSON {"user":{"id":"<lower-case uuid>","email":"..."}}
// ("email" left out when the user has none).
struct StickyAuthenticatedState {
    struct StickyUser {
        QString id;
        std::optional<QString> email;
        bool operator==(const StickyUser&) const = default;
    };
    StickyUser user;

    bool operator==(const StickyAuthenticatedState&) const = default;

    QByteArray encode() const;
    // Nothing when the bytes are not such a record.
    static std::optional<StickyAuthenticatedState> decode(const QByteArray& bytes);
};

inline const QString kStickyAuthenticatedStateKey = QStringLiteral("AuthFlow.StickyAuthenticatedState");
inline const QString kAppReviewSessionActiveKey = QStringLiteral("AuthFlow.AppReviewSessionActive");

class StickyAuthenticatedStateStore {
public:
    explicit StickyAuthenticatedStateStore(UserDefaults& defaults = UserDefaults::standard()) : defaults_(&defaults) {}

    void save(const AuthUser& user);
    void clear();

    // For readers outside the sign-in module: the stored user, or nothing when
    // the entry is absent or cannot be decoded.
    std::optional<StickyAuthenticatedState> load() const;

private:
    UserDefaults* defaults_;
};

// The flag of the local app-review session: present and true while active.
class AppReviewSessionStore {
public:
    explicit AppReviewSessionStore(UserDefaults& defaults = UserDefaults::standard()) : defaults_(&defaults) {}

    bool isActive() const { return defaults_->boolValue(kAppReviewSessionActiveKey); }
    void activate() { defaults_->setBool(kAppReviewSessionActiveKey, true); }
    void clear() { defaults_->remove(kAppReviewSessionActiveKey); }

private:
    UserDefaults* defaults_;
};

}  // namespace alignetta::authflow
