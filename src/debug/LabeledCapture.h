#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace alignetta {

// The label of a capture.
enum class PostureLabel { slouching, notSlouching };
// The horizontal angle from which the camera saw the user.
enum class CameraAzimuthTag { front0, left10, left20, left30, left45, right10, right20, right30, right45 };
// How far the user sat from the camera.
enum class DistanceBandTag { near, medium, far };

// Each enumeration's cases in listing order, its stored value (the text in
// the files, also the identity pickers use) and, for the two tags, the title.
template <typename Enum>
const std::vector<Enum>& allCases();
QString rawValue(PostureLabel label);
QString rawValue(CameraAzimuthTag tag);
QString rawValue(DistanceBandTag tag);
QString title(CameraAzimuthTag tag);
QString title(DistanceBandTag tag);

template <typename Enum>
std::optional<Enum> fromRawValue(const QString& raw) {
    for (Enum value : allCases<Enum>()) {
        if (rawValue(value) == raw) return value;
    }
    return std::nullopt;
}

// One labelled snapshot: its JPEG's file name, the label and tags, and the
// frame's debug metrics and scores. Fields in file order; the optional ones
// are left out of the file when absent.
struct LabeledCapture {
    QUuid id;
    QDateTime capturedAt;  // when the frame was analysed
    PostureLabel label = PostureLabel::slouching;
    std::optional<QString> note;
    std::optional<QString> sessionTag;
    std::optional<CameraAzimuthTag> cameraAzimuthTag;
    std::optional<DistanceBandTag> distanceBandTag;
    QUuid calibrationId;
    QString imagePath;  // "<stem>.jpg", relative to the capture folder
    double frameConfidence = 0;
    std::optional<double> verticalCompression;
    std::optional<double> faceArea;
    std::optional<double> shoulderSlope;
    std::optional<double> noseShoulderOffsetX;
    std::optional<double> noseShoulderOffsetY;
    std::optional<double> interOcularShoulderRatio;
    std::optional<double> asymmetricRoll;
    std::optional<double> headPitchProxy;
    std::optional<double> forwardHeadScore;
    std::optional<double> shoulderRoundingScore;
    std::optional<double> neckAngleScore;
    std::optional<double> verticalCompressionDelta;
    std::optional<double> faceAreaDelta;
    std::optional<double> shoulderSlopeDelta;
    std::optional<double> noseShoulderOffsetXDelta;
    std::optional<double> noseShoulderOffsetYDelta;
    std::optional<double> interOcularShoulderRatioDelta;
    std::optional<double> asymmetricRollDelta;
    std::optional<double> headPitchProxyDelta;

    // The value of one of the nine aggregated metrics, by its key.
    std::optional<double> metric(const QString& key) const;

    // The file form: pretty-printed JSON, keys sorted. Throws a DebugLabError
    // (domain "JSONEncoding") for a number that is not finite.
    QByteArray encode() const;
    // Throws a DebugLabError (domain "JSONDecoding") for anything but one
    // object with every required key of the right kind and valid stored
    // values. Unknown keys are ignored; null counts as absent.
    static LabeledCapture decode(const QByteArray& data);

    bool operator==(const LabeledCapture&) const = default;
};

// The statistics of one metric over the captures of one label: with a
// sampleCount of 0 the four values are absent, otherwise all present.
struct MetricClassStats {
    std::int64_t sampleCount = 0;
    std::optional<double> avg;
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> stdDev;  // population standard deviation

    bool operator==(const MetricClassStats&) const = default;
};

using MetricStatsByKey = std::map<QString, MetricClassStats>;

struct LabelClassAggregates {
    MetricStatsByKey slouching;
    MetricStatsByKey notSlouching;

    bool operator==(const LabelClassAggregates&) const = default;
};

// The statistics of one calibration's captures.
struct LabelAggregates {
    QUuid calibrationScopeId;
    QDateTime computedAt;
    std::int64_t totalCaptures = 0;
    LabelClassAggregates classes;

    QByteArray encode() const;
    static LabelAggregates decode(const QByteArray& data);

    bool operator==(const LabelAggregates&) const = default;
};

// Dates in the files: UTC with milliseconds ("2026-03-04T09:15:02.250Z"). On
// reading, the internet date-time form with fractional seconds, or without
// them, is accepted (any offset); anything else fails with "Invalid date: "
// followed by the text.
QString captureDateText(const QDateTime& date);
std::optional<QDateTime> captureDateFromText(const QString& text);

}  // namespace alignetta
