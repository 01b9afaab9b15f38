/*
 * Brings up the settings page, then checks each opening URL against the configured callback URL,
 * forwarding matches to the sign-in store and logging the rest.
 */
#include "app/CallbackURLs.h"

#include "authflow/URLCallbackValidator.h"
#include "platform/Log.h"

namespace alignetta {

ALIGNETTA_LOGGING_CATEGORY(lcCallbackURLs, "AppDelegate")

void CallbackURLs::open(const QList<QUrl>& urls, bool signInConfigured, const Hooks& hooks) {
    if (!signInConfigured || urls.isEmpty()) return;
    if (hooks.openSettings) hooks.openSettings();
    for (const QUrl& url : urls) {
        // A missing configuration hook, or one that returns none, counts as a rejection, so that
        // URL is logged and not forwarded.
        const auto configuration = hooks.configuration ? hooks.configuration() : std::nullopt;
        if (configuration && authflow::URLCallbackValidator::validate(url, configuration->callbackURL)) {
            if (hooks.handleCallback) hooks.handleCallback(url);
        } else {
            qCCritical(lcCallbackURLs).noquote()
                << "Rejected auth callback candidate:" << logging::maskHash(url.toString(QUrl::FullyEncoded));
        }
    }
}

}  // namespace alignetta
