/*
 * Compares a received URL with the configured callback part by part and returns false at the first
 * mismatch.
 */
#include "authflow/URLCallbackValidator.h"

#include <optional>

namespace alignetta::authflow::URLCallbackValidator {

namespace {

// Keeps a null component apart from an empty one, so an absent host and an empty host do not
// match.
std::optional<QString> component(const QString& value) {
    if (value.isNull()) return std::nullopt;
    return value;
}

// QUrl drops an empty user or password ("alignetta://:@auth/..."), so the
// presence of user info is read from the authority itself.
bool hasUserInfo(const QUrl& url) { return url.authority(QUrl::FullyEncoded).contains(QLatin1Char('@')); }

}  // namespace

bool validate(const QUrl& received, const QUrl& expected) {
    if (!received.isValid() || !expected.isValid()) return false;
    if (received.scheme().toLower() != expected.scheme().toLower()) return false;
    const auto receivedHost = component(received.host(QUrl::FullyDecoded));
    const auto expectedHost = component(expected.host(QUrl::FullyDecoded));
    if (receivedHost.has_value() != expectedHost.has_value()) return false;
    if (receivedHost && receivedHost->toLower() != expectedHost->toLower()) return false;
    // Paths are compared decoded, so "/a%62" and "/ab" match.
    if (received.path(QUrl::FullyDecoded) != expected.path(QUrl::FullyDecoded)) return false;
    // port() gives -1 when no port is set, so two URLs without one match.
    if (received.port() != expected.port()) return false;
    if (hasUserInfo(received) != hasUserInfo(expected)) return false;
    if (component(received.userName(QUrl::FullyDecoded)) != component(expected.userName(QUrl::FullyDecoded)))
        return false;
    if (component(received.password(QUrl::FullyDecoded)) != component(expected.password(QUrl::FullyDecoded)))
        return false;
    return true;
}

}  // namespace alignetta::authflow::URLCallbackValidator
