/*
 * Maps a ReleaseChannel to and from its exact raw text, reads the build's channel from the bundle
 * information keys, and gives the message for channels whose updates this application does not
 * deliver. fromRawValue compares against each enumerator's rawValue, so that one switch serves
 * both directions; fromJson passes the string on to decodeRawValue.
 */
#include "online/ReleaseChannel.h"

#include "model/DecodingError.h"
#include "platform/BundleInfo.h"

namespace alignetta {

ReleaseChannel ReleaseChannel::current(const BundleInfo& bundle) {
    if (const auto text = bundle.string(infokeys::releaseChannel)) {
        if (const auto channel = fromRawValue(*text)) return *channel;
    }
    // A missing key, a value that is not text, or an unknown value falls back here. That includes
    // a different letter case, such as "Mac-AppStore".
    return macDirectStable;
}

ReleaseChannel ReleaseChannel::current() { return current(BundleInfo::main()); }

std::optional<QString> ReleaseChannel::updatesUnavailableMessage() const {
    switch (value_) {
    // A store build gets its updates from the desktop's software store, not from us.
    case macAppStore: return QStringLiteral("Updates for this build are managed by your software store.");
    case windowsStable:
    case windowsBeta: return QStringLiteral("Updates for this build are managed by the Windows installer channel.");
    case macDirectStable:
    // Direct mac builds update through this application, so they have no message.
    case macDirectBeta: return std::nullopt;
    }
    return std::nullopt;
}

QString ReleaseChannel::rawValue() const {
    switch (value_) {
    case macAppStore: return QStringLiteral("mac-appstore");
    case macDirectStable: return QStringLiteral("mac-direct-stable");
    case macDirectBeta: return QStringLiteral("mac-direct-beta");
    case windowsStable: return QStringLiteral("windows-stable");
    case windowsBeta: return QStringLiteral("windows-beta");
    }
    // Reached only for a value_ outside the five enumerators.
    return {};
}

std::optional<ReleaseChannel> ReleaseChannel::fromRawValue(const QString& raw) {
    for (Value value : {macAppStore, macDirectStable, macDirectBeta, windowsStable, windowsBeta}) {
        if (ReleaseChannel(value).rawValue() == raw) return ReleaseChannel(value);
    }
    return std::nullopt;
}

ReleaseChannel ReleaseChannel::fromJson(const QJsonValue& value) {
    if (!value.isString()) throw DecodingError::typeMismatch(QString(), QStringLiteral("String"));
    return decodeRawValue<ReleaseChannel>(QString(), value.toString());
}

}  // namespace alignetta
