#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace alignetta {

// The shared enumerations. Each is a small class around a scoped enum so that
// callers write `SeverityLevel::green`, switch over a value and call the
// helpers on the type (`SeverityLevel::forStrain(30)`), while a value never
// turns into a number or a Boolean by accident (bind `rawValue()` in SQL).
//
// Every case has one raw text: the only form that is stored, sent or coded.
// `fromRawValue` accepts exactly those texts (whole, case-sensitive) and gives
// no value for anything else; there is no fallback and no trimming.

class SeverityLevel {
public:
    enum class Value : std::uint8_t { green, yellow, red };
    static constexpr Value green = Value::green;
    static constexpr Value yellow = Value::yellow;
    static constexpr Value red = Value::red;

    constexpr SeverityLevel() = default;
    constexpr SeverityLevel(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    explicit operator bool() const = delete;

    // The band of one integer strain: below 26 green, up to 50 yellow, else red.
    static SeverityLevel forStrain(std::int64_t strain);
    // The band of an average: up to 25.0 green, up to 50.0 yellow, else red
    // (NaN included).
    static SeverityLevel forAverageStrain(double strain);
    // The prevailing band of an hour or day from its low, moderate and high
    // strain minutes: red when high is at least both others, else yellow when
    // moderate is at least low, else green (ties go to the more severe band;
    // all zero gives red).
    static SeverityLevel forStrainMinutes(std::int64_t low, std::int64_t moderate, std::int64_t high);

    QString rawValue() const;
    static std::optional<SeverityLevel> fromRawValue(const QString& raw);
    static constexpr const char* typeName() { return "SeverityLevel"; }

private:
    Value value_ = green;
};

class StrainMetricType {
public:
    enum class Value : std::uint8_t { forwardHeadLean, bodyLean, headTilt, shoulderHunch };
    static constexpr Value forwardHeadLean = Value::forwardHeadLean;
    static constexpr Value bodyLean = Value::bodyLean;
    static constexpr Value headTilt = Value::headTilt;
    static constexpr Value shoulderHunch = Value::shoulderHunch;

    constexpr StrainMetricType() = default;
    constexpr StrainMetricType(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    explicit operator bool() const = delete;

    // forwardHeadLean, bodyLean, headTilt, shoulderHunch.
    static const std::vector<StrainMetricType>& allCases();
    QString displayName() const;

    QString rawValue() const;
    static std::optional<StrainMetricType> fromRawValue(const QString& raw);
    static constexpr const char* typeName() { return "StrainMetricType"; }

private:
    Value value_ = forwardHeadLean;
};

class ReminderPresentationStyle {
public:
    enum class Value : std::uint8_t { popup, notch };
    static constexpr Value popup = Value::popup;
    static constexpr Value notch = Value::notch;

    constexpr ReminderPresentationStyle() = default;
    constexpr ReminderPresentationStyle(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    explicit operator bool() const = delete;

    // popup, notch: the order of the style picker.
    static const std::vector<ReminderPresentationStyle>& allCases();
    QString displayName() const;
    QString id() const { return rawValue(); }

    QString rawValue() const;
    static std::optional<ReminderPresentationStyle> fromRawValue(const QString& raw);
    static constexpr const char* typeName() { return "ReminderPresentationStyle"; }

private:
    Value value_ = popup;
};

class ReminderColorPalette {
public:
    enum class Value : std::uint8_t { sky, mint, sunset, citrus, lagoon, cocoa, rose, aurora, lavender, pebble, custom };
    static constexpr Value sky = Value::sky;
    static constexpr Value mint = Value::mint;
    static constexpr Value sunset = Value::sunset;
    static constexpr Value citrus = Value::citrus;
    static constexpr Value lagoon = Value::lagoon;
    static constexpr Value cocoa = Value::cocoa;
    static constexpr Value rose = Value::rose;
    static constexpr Value aurora = Value::aurora;
    static constexpr Value lavender = Value::lavender;
    static constexpr Value pebble = Value::pebble;
    static constexpr Value custom = Value::custom;

    constexpr ReminderColorPalette() = default;
    constexpr ReminderColorPalette(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    explicit operator bool() const = delete;

    // The eight palettes offered for choice: sky, mint, sunset, citrus, cocoa,
    // rose, pebble, custom. lagoon, aurora and lavender stay valid stored
    // values but are never offered.
    static const std::vector<ReminderColorPalette>& pickerCases();
    // The name under a swatch: `sunset` is shown as "Oahu", `pebble` as
    // "Pebble".
    QString displayName() const;
    QString id() const { return rawValue(); }

    // `pebble` is stored as "ember"; "pebble" is no raw value.
    QString rawValue() const;
    static std::optional<ReminderColorPalette> fromRawValue(const QString& raw);
    static constexpr const char* typeName() { return "ReminderColorPalette"; }

private:
    Value value_ = sky;
};

class DetectionBackend {
public:
    enum class Value : std::uint8_t { standard, best, mediaPipePose };
    static constexpr Value standard = Value::standard;
    static constexpr Value best = Value::best;
    static constexpr Value mediaPipePose = Value::mediaPipePose;

    constexpr DetectionBackend() = default;
    constexpr DetectionBackend(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    explicit operator bool() const = delete;

    // Only `best` is offered; the other two still decode.
    static const std::vector<DetectionBackend>& allCases();
    // "Standard", "Best", "Best".
    QString qualityLabel() const;
    QString id() const { return rawValue(); }

    // "Standard", "Best", "MediaPipe Pose" (also the analytics property value).
    QString rawValue() const;
    static std::optional<DetectionBackend> fromRawValue(const QString& raw);
    static constexpr const char* typeName() { return "DetectionBackend"; }

private:
    Value value_ = best;
};

}  // namespace alignetta

// Hashing by case, for sets and maps keyed by these values.
#define ALIGNETTA_ENUM_HASH(Type)                                                     \
    template <>                                                                      \
    struct std::hash<alignetta::Type> {                                              \
        std::size_t operator()(alignetta::Type value) const noexcept {               \
            return std::hash<int>{}(static_cast<int>(static_cast<alignetta::Type::Value>(value))); \
        }                                                                            \
    };
ALIGNETTA_ENUM_HASH(SeverityLevel)
ALIGNETTA_ENUM_HASH(StrainMetricType)
ALIGNETTA_ENUM_HASH(ReminderPresentationStyle)
ALIGNETTA_ENUM_HASH(ReminderColorPalette)
ALIGNETTA_ENUM_HASH(DetectionBackend)
#undef ALIGNETTA_ENUM_HASH
