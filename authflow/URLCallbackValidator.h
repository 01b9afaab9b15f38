#pragma once

#include <QUrl>

namespace alignetta::authflow {

// Whether a received URL is the configured sign-in callback: same scheme and
// host (letter case ignored), same path exactly, same port, no user info
// unless the expected URL has the same. Query and fragment are not compared,
// so a callback carrying a code or an error passes. Invalid URLs fail.
namespace URLCallbackValidator {
bool validate(const QUrl& received, const QUrl& expected);
}

}  // namespace alignetta::authflow
