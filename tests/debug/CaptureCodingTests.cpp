/*
 * Checks the JSON coding of `LabeledCapture` and `LabelAggregates` against golden files in the
 * test data directory. Encoding must reproduce each file byte for byte. Decoding must reject
 * missing, null or wrongly typed required values and badly formed dates with a `DebugLabError` in
 * the `JSONDecoding` domain. Encoding must refuse non-finite numbers in the `JSONEncoding` domain.
 * The enumerations' stored values and titles are pinned as well.
 */
#include "debug/DebugLabError.h"
#include "debug/LabeledCapture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <cmath>
#include <limits>

using namespace alignetta;

namespace {

// A file that cannot be opened is recorded as a test failure, but an empty array is still
// returned, so the caller fails on decoding rather than crashing.
QByteArray golden(const char* name) {
    QFile file(QStringLiteral(ALIGNETTA_TEST_DATA_DIR "/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

QJsonObject goldenObject(const char* name) { return QJsonDocument::fromJson(golden(name)).object(); }

// `toJson` with no argument gives indented text; decoding accepts it just like the golden files.
QByteArray bytes(const QJsonObject& object) { return QJsonDocument(object).toJson(); }

// The decoding error's description, or "" when it decodes.
QString captureError(const QJsonObject& object) {
    // Any decoding error caught here must also belong to the `JSONDecoding` domain, which the
    // helper checks.
    try {
        LabeledCapture::decode(bytes(object));
        return {};
    } catch (const DebugLabError& error) {
        EXPECT_EQ(error.domain(), "JSONDecoding");
        return error.description();
    }
}

}  // namespace

// Each field of the full record is read, and encoding it again must give the file's exact bytes.
TEST(CaptureCoding, FullRecordReadsAndWritesBackTheSameText) {
    const LabeledCapture capture = LabeledCapture::decode(golden("capture_full.json"));
    EXPECT_EQ(capture.id, QUuid("6f1c2b7e-0d4a-4c55-8f0e-2a9b6c1d7e01"));
    EXPECT_EQ(capture.capturedAt, QDateTime(QDate(2026, 3, 4), QTime(9, 15, 2, 250), Qt::UTC));
    EXPECT_EQ(capture.label, PostureLabel::notSlouching);
    EXPECT_EQ(capture.note, "after lunch");
    EXPECT_EQ(capture.sessionTag, "desk-a");
    EXPECT_EQ(capture.cameraAzimuthTag, CameraAzimuthTag::left10);
    EXPECT_EQ(capture.distanceBandTag, DistanceBandTag::medium);
    EXPECT_EQ(capture.imagePath, "20260304_101502_3fa85f64.jpg");
    EXPECT_EQ(capture.frameConfidence, 0.875);
    EXPECT_EQ(capture.noseShoulderOffsetY, 0.305);
    EXPECT_EQ(capture.shoulderRoundingScore, 12.0);
    EXPECT_EQ(capture.headPitchProxyDelta, 0.5);
    // Sorted keys, upper-case UUIDs, dates with milliseconds.
    EXPECT_EQ(capture.encode(), golden("capture_full.json"));
}

// Absent optional fields decode as empty, and encoding leaves them out again. Explicit nulls
// decode the same as absence, and an unknown key is ignored.
TEST(CaptureCoding, OptionalFieldsAreLeftOutAndNullMeansAbsent) {
    const LabeledCapture minimal = LabeledCapture::decode(golden("capture_minimal.json"));
    EXPECT_FALSE(minimal.note);
    EXPECT_FALSE(minimal.cameraAzimuthTag);
    EXPECT_FALSE(minimal.forwardHeadScore);
    EXPECT_EQ(minimal.encode(), golden("capture_minimal.json"));

    QJsonObject withNulls = goldenObject("capture_minimal.json");
    for (const char* key : {"note", "sessionTag", "cameraAzimuthTag", "distanceBandTag", "verticalCompression",
                            "forwardHeadScore", "headPitchProxyDelta"})
        withNulls.insert(QLatin1String(key), QJsonValue::Null);
    withNulls.insert("somethingNew", 42);
    EXPECT_EQ(LabeledCapture::decode(bytes(withNulls)), minimal);
}

// Every required key fails both when removed and when null. Values of the wrong kind also fail, as
// do an empty object, a top-level array and truncated JSON.
TEST(CaptureCoding, MissingRequiredKeysAndWrongKindsMakeTheRecordUnreadable) {
    const QJsonObject full = goldenObject("capture_full.json");
    for (const char* key : {"id", "capturedAt", "label", "calibrationId", "imagePath", "frameConfidence"}) {
        QJsonObject object = full;
        object.remove(QLatin1String(key));
        EXPECT_FALSE(captureError(object).isEmpty()) << "without " << key;
        object.insert(QLatin1String(key), QJsonValue::Null);
        EXPECT_FALSE(captureError(object).isEmpty()) << "null " << key;
    }
    // The `id` entry is a UUID without hyphens. The enum entries use a case name, a title or a
    // capitalised name instead of the stored value, and `capturedAt` is a number instead of text.
    const std::vector<std::pair<const char*, QJsonValue>> wrong = {
        {"frameConfidence", "0.9"},
        {"verticalCompression", "0.4"},
        {"note", 5},
        {"id", "6F1C2B7E0D4A4C558F0E2A9B6C1D7E01"},
        {"label", "notSlouching"},       // the case name, not the stored value
        {"cameraAzimuthTag", "Left 10°"},  // the title
        {"distanceBandTag", "Medium"},
        {"capturedAt", 1772615702},
    };
    for (const auto& [key, value] : wrong) {
        QJsonObject object = full;
        object.insert(QLatin1String(key), value);
        EXPECT_FALSE(captureError(object).isEmpty()) << key;
    }
    EXPECT_FALSE(captureError(QJsonObject()).isEmpty());
    EXPECT_THROW(LabeledCapture::decode("[1, 2]"), DebugLabError);
    EXPECT_THROW(LabeledCapture::decode("{\"id\": "), DebugLabError);
}

// Dates need seconds and a zone. The fraction is optional, and an offset is converted to UTC:
// 11:30:00.250 at +01:30 becomes 10:00:00.250Z.
TEST(CaptureCoding, DatesWithoutFractionReadAndOtherFormsFail) {
    QJsonObject object = goldenObject("capture_minimal.json");
    const std::vector<std::pair<QString, QDateTime>> readable = {
        {"2026-01-01T10:00:00Z", QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC)},
        {"2026-01-01T10:00:00.5Z", QDateTime(QDate(2026, 1, 1), QTime(10, 0, 0, 500), Qt::UTC)},
        {"2026-01-01T11:30:00.250+01:30", QDateTime(QDate(2026, 1, 1), QTime(10, 0, 0, 250), Qt::UTC)},
    };
    for (const auto& [text, date] : readable) {
        object.insert("capturedAt", text);
        EXPECT_EQ(LabeledCapture::decode(bytes(object)).capturedAt, date) << qPrintable(text);
    }
    // A space separator, missing seconds, an impossible day, a missing zone and empty text each
    // fail with "Invalid date: " followed by the text.
    for (const QString text : {"2026-01-01 10:00", "2026-01-01T10:00Z", "2026-02-30T10:00:00Z", "2026-01-01T10:00:00",
                               ""}) {
        object.insert("capturedAt", text);
        EXPECT_EQ(captureError(object), "Invalid date: " + text);
    }
    // Writing always converts to UTC with three fraction digits: 10:15:02.250 at +3600 s becomes
    // 09:15:02.250Z.
    EXPECT_EQ(captureDateText(QDateTime(QDate(2026, 3, 4), QTime(10, 15, 2, 250), QTimeZone(3600))),
              "2026-03-04T09:15:02.250Z");
}

// NaN and either infinity in an optional or a required capture field make encoding throw in the
// `JSONEncoding` domain.
TEST(CaptureCoding, NonFiniteNumbersCannotBeWritten) {
    LabeledCapture capture = LabeledCapture::decode(golden("capture_minimal.json"));
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()}) {
        LabeledCapture optionalBad = capture;
        optionalBad.verticalCompression = bad;
        EXPECT_THROW(optionalBad.encode(), DebugLabError);
        LabeledCapture requiredBad = capture;
        requiredBad.frameConfidence = bad;
        try {
            requiredBad.encode();
            ADD_FAILURE() << "encoded " << bad;
        } catch (const DebugLabError& error) {
            EXPECT_EQ(error.domain(), "JSONEncoding");
        }
    }
    LabelAggregates aggregates;
    // One NaN among a metric's five values is enough to make the whole aggregates record fail to
    // encode.
    aggregates.classes.slouching["shoulderSlope"] = {1, std::nan(""), 0, 0, 0};
    EXPECT_THROW(aggregates.encode(), DebugLabError);
}

// The aggregates file reads back with 9 slouching metrics and writes back byte for byte; one
// not-slouching metric equals a default `MetricClassStats`. A fractional `totalCaptures` or a
// missing `classes` key makes decoding throw.
TEST(CaptureCoding, AggregatesRoundTripAndEmptyStatsHoldOnlyTheCount) {
    const LabelAggregates aggregates = LabelAggregates::decode(golden("aggregates.json"));
    EXPECT_EQ(aggregates.totalCaptures, 3);
    EXPECT_EQ(aggregates.classes.slouching.size(), 9u);
    EXPECT_EQ(aggregates.classes.slouching.at("verticalCompression"), (MetricClassStats{2, 0.5, 0.25, 0.75, 0.25}));
    EXPECT_EQ(aggregates.classes.notSlouching.at("neckAngleScore"), MetricClassStats{});
    EXPECT_EQ(aggregates.encode(), golden("aggregates.json"));

    QJsonObject object = goldenObject("aggregates.json");
    object.insert("totalCaptures", 2.5);
    EXPECT_THROW(LabelAggregates::decode(bytes(object)), DebugLabError);
    object = goldenObject("aggregates.json");
    object.remove("classes");
    EXPECT_THROW(LabelAggregates::decode(bytes(object)), DebugLabError);
}

// `allCases` gives the declaration order. Stored values are snake_case while titles are display
// text, and `fromRawValue` accepts only stored values, returning nothing for a case name.
TEST(CaptureCoding, EnumerationsStoredValuesAndTitles) {
    QStringList raws, titles;
    for (CameraAzimuthTag tag : allCases<CameraAzimuthTag>()) {
        raws << rawValue(tag);
        titles << title(tag);
    }
    EXPECT_EQ(raws, (QStringList{"front_0", "left_10", "left_20", "left_30", "left_45", "right_10", "right_20",
                                 "right_30", "right_45"}));
    EXPECT_EQ(titles, (QStringList{"Front 0°", "Left 10°", "Left 20°", "Left 30°", "Left 45°", "Right 10°",
                                   "Right 20°", "Right 30°", "Right 45°"}));
    EXPECT_EQ(rawValue(PostureLabel::notSlouching), "not_slouching");
    EXPECT_EQ(fromRawValue<PostureLabel>("slouching"), PostureLabel::slouching);
    EXPECT_FALSE(fromRawValue<PostureLabel>("notSlouching"));
    EXPECT_EQ(rawValue(DistanceBandTag::far), "far");
    EXPECT_EQ(title(DistanceBandTag::near), "Near");
    EXPECT_EQ(fromRawValue<DistanceBandTag>("medium"), DistanceBandTag::medium);
}
