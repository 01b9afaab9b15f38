#pragma once

#include "authflow/AuthModels.h"

#include <QList>
#include <QUrl>

#include <functional>
#include <optional>

namespace alignetta {

// What happens to URLs the application is opened with (the sign-in links of
// the e-mail and OAuth flows, scheme "alignetta"). Main thread only.
struct CallbackURLs {
    struct Hooks {
        // The backend configuration, read again for every URL; none when
        // sign-in is not configured (the reader logs why).
        std::function<std::optional<authflow::AuthFlowConfiguration>()> configuration;
        // Opens the settings page, where the sign-in overlay lives.
        std::function<void()> openSettings;
        // Hands one accepted URL to the sign-in store (which runs the
        // exchange on a later turn).
        std::function<void(const QUrl&)> handleCallback;
    };

    // With sign-in configured and at least one URL: opens the settings page
    // once, then passes on each URL that is the configured callback and logs
    // the others as rejected, as a masked hash (they may carry a code).
    static void open(const QList<QUrl>& urls, bool signInConfigured, const Hooks& hooks);
};

}  // namespace alignetta
