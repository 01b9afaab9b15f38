/*
 * Turns labelled captures and their per-label metric statistics into pretty-printed JSON files and
 * back, and gives the stored values and titles of the label and tag enumerations. ObjectWriter
 * builds one QJsonObject, leaves out absent optionals and refuses non-finite numbers. ObjectReader
 * pulls required and optional values out of one object. decodeFile parses the bytes, checks that
 * they hold a single object and runs a record's reader on it, turning each DecodingError into a
 * decoding DebugLabError. Dates are written by captureDateText and read by captureDateFromText.
 */
#include "debug/LabeledCapture.h"

#include "debug/DebugLabError.h"
#include "model/DecodingError.h"
#include "model/JsonDecoding.h"
#include "platform/StoredForms.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace alignetta {

// MARK: Enumerations

template <>
const std::vector<PostureLabel>& allCases<PostureLabel>() {
    // The listing order decides fromRawValue's search order and the order of any picker built from
    // these cases.
    static const std::vector<PostureLabel> cases = {PostureLabel::slouching, PostureLabel::notSlouching};
    return cases;
}

template <>
const std::vector<CameraAzimuthTag>& allCases<CameraAzimuthTag>() {
    using T = CameraAzimuthTag;
    // Front first, then the left angles and the right angles, each from smallest to largest.
    static const std::vector<T> cases = {T::front0,  T::left10,  T::left20,  T::left30, T::left45,
                                         T::right10, T::right20, T::right30, T::right45};
    return cases;
}

template <>
const std::vector<DistanceBandTag>& allCases<DistanceBandTag>() {
    static const std::vector<DistanceBandTag> cases = {DistanceBandTag::near, DistanceBandTag::medium,
                                                       DistanceBandTag::far};
    return cases;
}

// Any value other than slouching is written as "not_slouching"; this stored value differs from the
// "notSlouching" key that the aggregates file uses for the class.
QString rawValue(PostureLabel label) {
    return label == PostureLabel::slouching ? QStringLiteral("slouching") : QStringLiteral("not_slouching");
}

namespace {

// Keeps the stored text and the display title in one switch, so the two cannot drift apart.
struct AzimuthNames {
    const char* raw;
    const char* title;
};

AzimuthNames azimuthNames(CameraAzimuthTag tag) {
    switch (tag) {
    case CameraAzimuthTag::front0: return {"front_0", "Front 0°"};
    case CameraAzimuthTag::left10: return {"left_10", "Left 10°"};
    case CameraAzimuthTag::left20: return {"left_20", "Left 20°"};
    case CameraAzimuthTag::left30: return {"left_30", "Left 30°"};
    case CameraAzimuthTag::left45: return {"left_45", "Left 45°"};
    case CameraAzimuthTag::right10: return {"right_10", "Right 10°"};
    case CameraAzimuthTag::right20: return {"right_20", "Right 20°"};
    case CameraAzimuthTag::right30: return {"right_30", "Right 30°"};
    case CameraAzimuthTag::right45: return {"right_45", "Right 45°"};
    }
    // Reached only for a value outside the listed enumerators, which gets empty texts.
    return {"", ""};
}

}  // namespace

QString rawValue(CameraAzimuthTag tag) { return QString::fromUtf8(azimuthNames(tag).raw); }
QString title(CameraAzimuthTag tag) { return QString::fromUtf8(azimuthNames(tag).title); }

// Stored values are lower-case and spelled like the enumerator names.
QString rawValue(DistanceBandTag tag) {
    switch (tag) {
    case DistanceBandTag::near: return QStringLiteral("near");
    case DistanceBandTag::medium: return QStringLiteral("medium");
    case DistanceBandTag::far: return QStringLiteral("far");
    }
    return {};
}

QString title(DistanceBandTag tag) {
    switch (tag) {
    case DistanceBandTag::near: return QStringLiteral("Near");
    case DistanceBandTag::medium: return QStringLiteral("Medium");
    case DistanceBandTag::far: return QStringLiteral("Far");
    }
    return {};
}

// MARK: Dates

QString captureDateText(const QDateTime& date) {
    // Converts to UTC first, so the trailing Z holds for any input zone, and zzz always gives
    // three digits: 10:15:02.250 at +01:00 is written as ...T09:15:02.250Z.
    return date.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

std::optional<QDateTime> captureDateFromText(const QString& text) {
    // Groups 1 to 6 hold the date and time, 7 the optional fraction, and 9 to 11 the sign, hours
    // and minutes of a numeric offset; a bare Z leaves 9 unset.
    static const QRegularExpression form(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d+))?(Z|([+-])(\d{2}):(\d{2}))$)"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate day(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    // The pattern only counts digits, so QDate and QTime reject values such as month 13, hour 24
    // or second 60 here.
    if (!day.isValid() || !time.isValid()) return std::nullopt;
    QDateTime date(day, time, Qt::UTC);
    if (match.hasCaptured(7)) {
        // Milliseconds: further digits are dropped.
        const QString fraction = (match.captured(7) + QStringLiteral("00")).left(3);
        date = date.addMSecs(fraction.toInt());
    }
    if (match.hasCaptured(9)) {
        const int hours = number(10);
        const int minutes = number(11);
        // Two digits allow values up to 99, so offsets out of range are refused here.
        if (hours > 23 || minutes > 59) return std::nullopt;
        // The text is local time, so the offset is taken back off. For 10:00+02:00 the offset is
        // 7200 s, and adding -7200 s gives 08:00Z, with the day rolling over where needed.
        const qint64 offset = (hours * 60 + minutes) * 60;
        date = date.addSecs(match.captured(9) == QLatin1String("+") ? -offset : offset);
    }
    return date;
}

namespace {

// MARK: Writing

class ObjectWriter {
public:
    // Each overload fixes how one C++ type is stored: text as it is, UUIDs through
    // stored::uuidUpperText and dates through captureDateText.
    void put(const char* key, const QString& text) { object_.insert(QLatin1String(key), text); }
    void put(const char* key, const QUuid& uuid) { put(key, stored::uuidUpperText(uuid)); }
    void put(const char* key, const QDateTime& date) { put(key, captureDateText(date)); }
    void put(const char* key, std::int64_t number) { object_.insert(QLatin1String(key), qint64(number)); }
    void put(const char* key, double number) {
        // JSON has no form for NaN or infinity, so such a value stops the whole encode with an
        // encoding DebugLabError of code 0 that names the key.
        if (!std::isfinite(number)) {
            throw DebugLabError(QLatin1String(DebugLabError::encodingDomain), 0,
                                QStringLiteral("Cannot encode the number %1 for key \"%2\": it is not finite.")
                                    .arg(number)
                                    .arg(QLatin1String(key)));
        }
        object_.insert(QLatin1String(key), number);
    }
    void put(const char* key, const QJsonObject& object) { object_.insert(QLatin1String(key), object); }
    // An absent optional writes no key at all. A present one goes to the overload for its value
    // type, so optional text and optional number fields share this path.
    template <typename T>
    void put(const char* key, const std::optional<T>& value) {
        if (value) put(key, *value);
    }

    // Used to nest one writer's object inside another.
    const QJsonObject& object() const { return object_; }
    // QJsonObject keeps its keys sorted, so the text comes out sorted too.
    QByteArray document() const { return QJsonDocument(object_).toJson(QJsonDocument::Indented); }

private:
    QJsonObject object_;
};

// MARK: Reading

[[noreturn]] void failDecoding(const QString& description) {
    // Always throws, with code 0 in the decoding domain; callers rely on [[noreturn]] to skip a
    // return after it.
    throw DebugLabError(QLatin1String(DebugLabError::decodingDomain), 0, description);
}

// Wraps one JSON object. The required getters go through jsondecoding, and decodeFile converts any
// DecodingError they raise.
class ObjectReader {
public:
    explicit ObjectReader(QJsonObject object) : object_(std::move(object)) {}

    QString text(const char* key) const { return jsondecoding::requiredString(object_, QLatin1String(key)); }
    double number(const char* key) const { return jsondecoding::requiredDouble(object_, QLatin1String(key)); }
    std::int64_t integer(const char* key) const { return jsondecoding::requiredInt64(object_, QLatin1String(key)); }
    QUuid uuid(const char* key) const { return uuidFrom(key, text(key)); }
    // Text in any other date form fails with "Invalid date: " followed by the text, thrown at once
    // as a DebugLabError.
    QDateTime date(const char* key) const {
        const QString value = text(key);
        if (auto date = captureDateFromText(value)) return *date;
        failDecoding(QStringLiteral("Invalid date: ") + value);
    }
    QJsonObject object(const char* key) const {
        const QJsonValue value = jsondecoding::required(object_, QLatin1String(key));
        // A present value of any other JSON kind is reported as a type mismatch that expected
        // "Dictionary".
        if (!value.isObject()) throw DecodingError::typeMismatch(QLatin1String(key), QStringLiteral("Dictionary"));
        return value.toObject();
    }
    template <typename Enum>
    Enum enumeration(const char* key) const {
        const QString value = text(key);
        if (auto result = fromRawValue<Enum>(value)) return *result;
        throw DecodingError(DecodingError::Kind::dataCorrupted, QLatin1String(key),
                            QStringLiteral("\"%1\" is no stored value").arg(value));
    }

    // A present value must still be a string; jsondecoding::string decides how any other kind
    // fails.
    std::optional<QString> optionalText(const char* key) const {
        if (auto value = jsondecoding::optional(object_, QLatin1String(key)))
            return jsondecoding::string(*value, QLatin1String(key));
        return std::nullopt;
    }
    std::optional<double> optionalNumber(const char* key) const {
        // Checks for presence first and then reads through number(), so a present value of the
        // wrong kind fails the same way a required one would.
        if (!jsondecoding::optional(object_, QLatin1String(key))) return std::nullopt;
        return number(key);
    }
    template <typename Enum>
    std::optional<Enum> optionalEnumeration(const char* key) const {
        if (!jsondecoding::optional(object_, QLatin1String(key))) return std::nullopt;
        return enumeration<Enum>(key);
    }

private:
    // Text that stored::uuidFromText cannot read is reported as corrupted data under the key.
    static QUuid uuidFrom(const char* key, const QString& text) {
        if (auto uuid = stored::uuidFromText(text)) return *uuid;
        throw DecodingError(DecodingError::Kind::dataCorrupted, QLatin1String(key),
                            QStringLiteral("Attempted to decode UUID from invalid UUID string."));
    }

    QJsonObject object_;
};

// Runs `read` over the one object of the file; every failure becomes a
// decoding DebugLabError.
template <typename Read>
auto decodeFile(const QByteArray& data, Read&& read) {
    // A parse failure, such as truncated bytes, is reported with Qt's own error string.
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        failDecoding(QStringLiteral("The given data was not valid JSON (%1).").arg(parseError.errorString()));
    }
    // A valid document whose top level is an array rather than an object is refused before any
    // field is read.
    if (!document.isObject()) failDecoding(QStringLiteral("Expected a JSON object."));
    try {
        // The return type follows the reader's result, and because failDecoding is [[noreturn]]
        // the catch path needs no return.
        return read(ObjectReader(document.object()));
    } catch (const DecodingError& error) {
        failDecoding(error.description());
    }
}

// Maps each metric key to its own object. The four values are left out when absent, so an entry
// with a count of zero stores only sampleCount, and a non-finite value stops the encode.
QJsonObject statsObject(const MetricStatsByKey& stats) {
    QJsonObject object;
    for (const auto& [key, value] : stats) {
        ObjectWriter writer;
        writer.put("sampleCount", value.sampleCount);
        writer.put("avg", value.avg);
        writer.put("min", value.min);
        writer.put("max", value.max);
        writer.put("stdDev", value.stdDev);
        object.insert(key, writer.object());
    }
    return object;
}

MetricStatsByKey statsFrom(const QJsonObject& object) {
    MetricStatsByKey stats;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // Every member must be an object; in it sampleCount is required and the four values are
        // optional.
        if (!it->isObject()) throw DecodingError::typeMismatch(it.key(), QStringLiteral("Dictionary"));
        const ObjectReader reader(it->toObject());
        // The brace order must match the MetricClassStats fields: count, avg, min, max, stdDev.
        // The code does not check whether the values agree with the count.
        stats[it.key()] = {reader.integer("sampleCount"), reader.optionalNumber("avg"), reader.optionalNumber("min"),
                           reader.optionalNumber("max"), reader.optionalNumber("stdDev")};
    }
    return stats;
}

}  // namespace

// MARK: Records

std::optional<double> LabeledCapture::metric(const QString& key) const {
    // Covers only the nine aggregated metrics; faceArea, headPitchProxy and every delta cannot be
    // reached through this lookup.
    static const std::map<QString, std::optional<double> LabeledCapture::*> fields = {
        {QStringLiteral("verticalCompression"), &LabeledCapture::verticalCompression},
        {QStringLiteral("shoulderSlope"), &LabeledCapture::shoulderSlope},
        {QStringLiteral("noseShoulderOffsetX"), &LabeledCapture::noseShoulderOffsetX},
        {QStringLiteral("noseShoulderOffsetY"), &LabeledCapture::noseShoulderOffsetY},
        {QStringLiteral("interOcularShoulderRatio"), &LabeledCapture::interOcularShoulderRatio},
        {QStringLiteral("asymmetricRoll"), &LabeledCapture::asymmetricRoll},
        {QStringLiteral("forwardHeadScore"), &LabeledCapture::forwardHeadScore},
        {QStringLiteral("shoulderRoundingScore"), &LabeledCapture::shoulderRoundingScore},
        {QStringLiteral("neckAngleScore"), &LabeledCapture::neckAngleScore},
    };
    const auto it = fields.find(key);
    // An unknown key gives nullopt, the same result as a known metric that has no value.
    return it == fields.end() ? std::nullopt : this->*(it->second);
}

QByteArray LabeledCapture::encode() const {
    // The order of the puts is free, because the sorted object decides the order of keys in the
    // text.
    ObjectWriter w;
    w.put("id", id);
    w.put("capturedAt", capturedAt);
    w.put("label", rawValue(label));
    w.put("note", note);
    w.put("sessionTag", sessionTag);
    // Tags are written by their stored value, and only when they are set.
    if (cameraAzimuthTag) w.put("cameraAzimuthTag", rawValue(*cameraAzimuthTag));
    if (distanceBandTag) w.put("distanceBandTag", rawValue(*distanceBandTag));
    w.put("calibrationId", calibrationId);
    w.put("imagePath", imagePath);
    // frameConfidence is always written, so a non-finite value makes the encode throw.
    w.put("frameConfidence", frameConfidence);
    w.put("verticalCompression", verticalCompression);
    w.put("faceArea", faceArea);
    w.put("shoulderSlope", shoulderSlope);
    w.put("noseShoulderOffsetX", noseShoulderOffsetX);
    w.put("noseShoulderOffsetY", noseShoulderOffsetY);
    w.put("interOcularShoulderRatio", interOcularShoulderRatio);
    w.put("asymmetricRoll", asymmetricRoll);
    w.put("headPitchProxy", headPitchProxy);
    w.put("forwardHeadScore", forwardHeadScore);
    w.put("shoulderRoundingScore", shoulderRoundingScore);
    w.put("neckAngleScore", neckAngleScore);
    w.put("verticalCompressionDelta", verticalCompressionDelta);
    w.put("faceAreaDelta", faceAreaDelta);
    w.put("shoulderSlopeDelta", shoulderSlopeDelta);
    w.put("noseShoulderOffsetXDelta", noseShoulderOffsetXDelta);
    w.put("noseShoulderOffsetYDelta", noseShoulderOffsetYDelta);
    w.put("interOcularShoulderRatioDelta", interOcularShoulderRatioDelta);
    w.put("asymmetricRollDelta", asymmetricRollDelta);
    w.put("headPitchProxyDelta", headPitchProxyDelta);
    return w.document();
}

// Six keys are required: id, capturedAt, label, calibrationId, imagePath and frameConfidence.
// Every other key may be missing.
LabeledCapture LabeledCapture::decode(const QByteArray& data) {
    return decodeFile(data, [](const ObjectReader& r) {
        LabeledCapture c;
        c.id = r.uuid("id");
        c.capturedAt = r.date("capturedAt");
        c.label = r.enumeration<PostureLabel>("label");
        c.note = r.optionalText("note");
        c.sessionTag = r.optionalText("sessionTag");
        c.cameraAzimuthTag = r.optionalEnumeration<CameraAzimuthTag>("cameraAzimuthTag");
        c.distanceBandTag = r.optionalEnumeration<DistanceBandTag>("distanceBandTag");
        c.calibrationId = r.uuid("calibrationId");
        c.imagePath = r.text("imagePath");
        c.frameConfidence = r.number("frameConfidence");
        c.verticalCompression = r.optionalNumber("verticalCompression");
        c.faceArea = r.optionalNumber("faceArea");
        c.shoulderSlope = r.optionalNumber("shoulderSlope");
        c.noseShoulderOffsetX = r.optionalNumber("noseShoulderOffsetX");
        c.noseShoulderOffsetY = r.optionalNumber("noseShoulderOffsetY");
        c.interOcularShoulderRatio = r.optionalNumber("interOcularShoulderRatio");
        c.asymmetricRoll = r.optionalNumber("asymmetricRoll");
        c.headPitchProxy = r.optionalNumber("headPitchProxy");
        c.forwardHeadScore = r.optionalNumber("forwardHeadScore");
        c.shoulderRoundingScore = r.optionalNumber("shoulderRoundingScore");
        c.neckAngleScore = r.optionalNumber("neckAngleScore");
        c.verticalCompressionDelta = r.optionalNumber("verticalCompressionDelta");
        c.faceAreaDelta = r.optionalNumber("faceAreaDelta");
        c.shoulderSlopeDelta = r.optionalNumber("shoulderSlopeDelta");
        c.noseShoulderOffsetXDelta = r.optionalNumber("noseShoulderOffsetXDelta");
        c.noseShoulderOffsetYDelta = r.optionalNumber("noseShoulderOffsetYDelta");
        c.interOcularShoulderRatioDelta = r.optionalNumber("interOcularShoulderRatioDelta");
        c.asymmetricRollDelta = r.optionalNumber("asymmetricRollDelta");
        c.headPitchProxyDelta = r.optionalNumber("headPitchProxyDelta");
        return c;
    });
}

QByteArray LabelAggregates::encode() const {
    ObjectWriter classesWriter;
    // The class keys here are camelCase, unlike the label's stored value "not_slouching".
    classesWriter.put("slouching", statsObject(classes.slouching));
    classesWriter.put("notSlouching", statsObject(classes.notSlouching));
    ObjectWriter w;
    w.put("calibrationScopeId", calibrationScopeId);
    w.put("computedAt", computedAt);
    w.put("totalCaptures", totalCaptures);
    w.put("classes", classesWriter.object());
    return w.document();
}

LabelAggregates LabelAggregates::decode(const QByteArray& data) {
    return decodeFile(data, [](const ObjectReader& r) {
        LabelAggregates a;
        a.calibrationScopeId = r.uuid("calibrationScopeId");
        a.computedAt = r.date("computedAt");
        a.totalCaptures = r.integer("totalCaptures");
        // The classes object and both of its members are required; an empty member object gives an
        // empty map.
        const ObjectReader classes(r.object("classes"));
        a.classes.slouching = statsFrom(classes.object("slouching"));
        a.classes.notSlouching = statsFrom(classes.object("notSlouching"));
        return a;
    });
}

}  // namespace alignetta
