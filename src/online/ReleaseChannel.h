#pragma once

#include <QJsonValue>
#include <QString>

#include <cstdint>
#include <optional>

namespace alignetta {

class BundleInfo;

// The road through which a build is distributed. Raw values are exact,
// case-sensitive texts; they also travel as JSON strings.
class ReleaseChannel {
public:
    enum Value : std::uint8_t { macAppStore, macDirectStable, macDirectBeta, windowsStable, windowsBeta };

    constexpr ReleaseChannel() = default;
    constexpr ReleaseChannel(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    explicit operator bool() const = delete;

    // The build's channel from "AlignettaReleaseChannel"; macDirectStable when
    // the key is missing, not text, or no exact raw value.
    static ReleaseChannel current(const BundleInfo& bundle);
    static ReleaseChannel current();

    bool isMacAppStore() const { return value_ == macAppStore; }
    // Why updates do not come through this application, for the channels
    // whose updates are managed elsewhere.
    std::optional<QString> updatesUnavailableMessage() const;

    QString rawValue() const;
    static std::optional<ReleaseChannel> fromRawValue(const QString& raw);
    static constexpr const char* typeName() { return "ReleaseChannel"; }

    QJsonValue toJson() const { return rawValue(); }
    // Throws DecodingError for anything but a string holding a raw value.
    static ReleaseChannel fromJson(const QJsonValue& value);

private:
    Value value_ = macDirectStable;
};

}  // namespace alignetta
