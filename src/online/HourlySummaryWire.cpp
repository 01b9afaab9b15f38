/*
 * Converts between the local hourly history (HourlyAggregate and its deletion tombstones) and the
 * JSON rows of two backend tables, and builds the download and upsert requests for them. Uploads
 * go from an aggregate to a CloudHourlySummaryRow, through toJson, to encodeSummaries. Downloads
 * go through decodeSummaries and fromJson to toHourlyAggregate, and deletions follow the same path
 * with their own row types. The shared figures move through two tables of member pointers, which
 * drive the copies in both directions and the JSON reading and writing. Encoding problems surface
 * as HourlySummaryEncodingError and decoding problems as DecodingError.
 */
#include "online/HourlySummaryWire.h"

#include "model/DecodingError.h"
#include "model/JsonDecoding.h"
#include "online/BackendRequest.h"
#include "online/BackendTimestamp.h"
#include "platform/StoredForms.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace alignetta {

namespace {

using jsondecoding::requiredDouble;
using jsondecoding::requiredInt64;
using jsondecoding::requiredString;

// The key is required and its value must be a string, which is then parsed by decodeISO8601Date; a
// missing, null or non-string value, or an unparseable date, throws with the key named.
QDateTime requiredDate(const QJsonObject& object, const QString& key) {
    return decodeISO8601Date(jsondecoding::string(jsondecoding::required(object, key), key), key);
}

QString wireDate(const QDateTime& date) { return backendTimestampFormatter::string(date); }

// For example, a NaN or infinite avg_neck_load_lbs throws HourlySummaryEncodingError naming that
// key, and the exception aborts the whole encodeSummaries call rather than sending the row.
void insertNumber(QJsonObject& object, const char* key, double value) {
    // The JSON writer would turn these into null without a word.
    if (!std::isfinite(value)) throw HourlySummaryEncodingError(QLatin1String(key), value);
    object.insert(QLatin1String(key), value);
}

// The figures that travel unchanged, by wire key, with their local field.
struct AverageField {
    const char* key;
    double HourlySummaryFigures::*wire;
    double HourlyAggregate::*local;
};
struct CountField {
    const char* key;
    std::int64_t HourlySummaryFigures::*wire;
    std::int64_t HourlyAggregate::*local;
};
// Adding a shared figure takes an entry here plus the struct members, and summaryColumns in the
// header must name it too; otherwise downloads omit the key and readFigures throws for it.
constexpr AverageField averageFields[] = {
    {"avg_posture_strain", &HourlySummaryFigures::avgPostureStrain, &HourlyAggregate::avgPostureStrain},
    {"avg_forward_head_score", &HourlySummaryFigures::avgForwardHeadScore, &HourlyAggregate::avgForwardHeadScore},
    {"avg_body_lean_score", &HourlySummaryFigures::avgBodyLeanScore, &HourlyAggregate::avgBodyLeanScore},
    {"avg_shoulder_rounding_score", &HourlySummaryFigures::avgShoulderRoundingScore, &HourlyAggregate::avgShoulderRoundingScore},
    {"avg_neck_angle_score", &HourlySummaryFigures::avgNeckAngleScore, &HourlyAggregate::avgNeckAngleScore},
    {"avg_neck_load_lbs", &HourlySummaryFigures::avgNeckLoadLbs, &HourlyAggregate::avgNeckLoadLbs},
};
constexpr CountField countFields[] = {
    {"sample_count", &HourlySummaryFigures::sampleCount, &HourlyAggregate::sampleCount},
    {"session_count", &HourlySummaryFigures::sessionCount, &HourlyAggregate::sessionCount},
    {"active_minutes", &HourlySummaryFigures::activeMinutes, &HourlyAggregate::activeMinutes},
    {"low_strain_minutes", &HourlySummaryFigures::lowStrainMinutes, &HourlyAggregate::lowStrainMinutes},
    {"moderate_strain_minutes", &HourlySummaryFigures::moderateStrainMinutes, &HourlyAggregate::moderateStrainMinutes},
    {"high_strain_minutes", &HourlySummaryFigures::highStrainMinutes, &HourlyAggregate::highStrainMinutes},
    {"reminder_count", &HourlySummaryFigures::reminderCount, &HourlyAggregate::reminderCount},
};

// dominantStrainMetric is the only figure converted, to its raw text; the rest copy straight
// across through the tables.
HourlySummaryFigures figuresOf(const HourlyAggregate& aggregate) {
    HourlySummaryFigures figures;
    figures.deviceID = aggregate.sourceDeviceID;
    figures.hourBucket = aggregate.hourBucket;
    figures.bucketTimeZoneID = aggregate.bucketTimeZoneID;
    for (const AverageField& field : averageFields) figures.*field.wire = aggregate.*field.local;
    for (const CountField& field : countFields) figures.*field.wire = aggregate.*field.local;
    figures.dominantStrainMetric = aggregate.dominantStrainMetric.rawValue();
    return figures;
}

// dominantStrainMetric is left alone because the local field is a typed value; toHourlyAggregate
// converts the raw text itself, with a fallback.
void copyFigures(const HourlySummaryFigures& figures, HourlyAggregate& aggregate) {
    aggregate.sourceDeviceID = figures.deviceID;
    aggregate.hourBucket = figures.hourBucket;
    aggregate.bucketTimeZoneID = figures.bucketTimeZoneID;
    for (const AverageField& field : averageFields) aggregate.*field.local = figures.*field.wire;
    for (const CountField& field : countFields) aggregate.*field.local = figures.*field.wire;
}

void writeFigures(const HourlySummaryFigures& figures, QJsonObject& object) {
    object.insert("device_id", figures.deviceID);
    object.insert("hour_bucket", wireDate(figures.hourBucket));
    object.insert("bucket_time_zone_id", figures.bucketTimeZoneID);
    for (const AverageField& field : averageFields) insertNumber(object, field.key, figures.*field.wire);
    // Counts are cast to qint64 so the 64-bit integer QJsonValue constructor is chosen; averages
    // go through insertNumber for the finiteness check.
    for (const CountField& field : countFields) object.insert(QLatin1String(field.key), qint64(figures.*field.wire));
    object.insert("dominant_strain_metric", figures.dominantStrainMetric);
}

// Every figure is required: the first missing or mistyped key throws, and the row is abandoned.
void readFigures(const QJsonObject& object, HourlySummaryFigures& figures) {
    figures.deviceID = requiredString(object, "device_id");
    figures.hourBucket = requiredDate(object, "hour_bucket");
    figures.bucketTimeZoneID = requiredString(object, "bucket_time_zone_id");
    for (const AverageField& field : averageFields) figures.*field.wire = requiredDouble(object, field.key);
    for (const CountField& field : countFields) figures.*field.wire = requiredInt64(object, field.key);
    figures.dominantStrainMetric = requiredString(object, "dominant_strain_metric");
}

template <typename Row>
QByteArray encodeArray(const std::vector<Row>& rows) {
    QJsonArray array;
    for (const Row& row : rows) array.append(row.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

// The body must be a JSON array whose every element is an object; one bad element throws
// DecodingError for the whole body.
template <typename Row>
std::vector<Row> decodeArray(const QByteArray& body) {
    const QJsonArray array = jsondecoding::array(body);
    std::vector<Row> rows;
    rows.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& element : array) rows.push_back(Row::fromJson(jsondecoding::object(element)));
    return rows;
}

}  // namespace

QString CloudHistorySyncError::errorDescription() const {
    return QStringLiteral("Hourly history sync failed with status %1.").arg(statusCode_);
}

// A syncFailed failure takes its text from the stored refusal, with its status code; every other
// kind returns the description given at construction.
QString CloudHistorySyncFailure::localizedDescription() const {
    return syncError_ ? syncError_->errorDescription() : description_;
}

// what_ is built from description_ in the initializer list, which works because description_ is
// declared first. Holding it as a member keeps what()'s pointer valid as long as the error lives.
HourlySummaryEncodingError::HourlySummaryEncodingError(const QString& key, double value)
    : description_(QStringLiteral("Unable to encode \"%1\": %2 is not a valid JSON number.").arg(key).arg(value)),
      what_(description_.toStdString()) {}

QDateTime decodeISO8601Date(const QString& text, const QString& key) {
    if (auto date = backendTimestampFormatter::date(text)) return *date;
    if (auto date = backendTimestampFormatter::dateWithoutFractionalSeconds(text)) return *date;
    throw DecodingError(DecodingError::Kind::dataCorrupted, key, QStringLiteral("Invalid ISO8601 date: ") + text);
}

// figuresOf builds the shared base from the aggregate; deletedAt stays empty, so toJson omits
// deleted_at.
CloudHourlySummaryRow::CloudHourlySummaryRow(const QUuid& userID, const HourlyAggregate& aggregate)
    : HourlySummaryFigures(figuresOf(aggregate)), userID(userID), sourceUpdatedAt(aggregate.sourceUpdatedAt) {}

QJsonObject CloudHourlySummaryRow::toJson() const {
    // user_id is upper-case UUID text, the same form downloadRequest filters on, so uploaded rows
    // match the later download filter.
    QJsonObject object{{"user_id", stored::uuidUpperText(userID)}, {"source_updated_at", wireDate(sourceUpdatedAt)}};
    writeFigures(*this, object);
    if (deletedAt) object.insert("deleted_at", wireDate(*deletedAt));
    return object;
}

CloudHourlySummaryDeletionRow::CloudHourlySummaryDeletionRow(const QUuid& userID, const HourlyAggregateDeletionTombstone& tombstone)
    : userID(userID),
      deviceID(tombstone.sourceDeviceID),
      hourBucket(tombstone.hourBucket),
      bucketTimeZoneID(tombstone.bucketTimeZoneID),
      deletedAt(tombstone.deletedAt),
      sourceUpdatedAt(tombstone.sourceUpdatedAt) {}

QJsonObject CloudHourlySummaryDeletionRow::toJson() const {
    return {
        {"user_id", stored::uuidUpperText(userID)},
        {"device_id", deviceID},
        {"hour_bucket", wireDate(hourBucket)},
        {"bucket_time_zone_id", bucketTimeZoneID},
        {"deleted_at", wireDate(deletedAt)},
        {"source_updated_at", wireDate(sourceUpdatedAt)},
    };
}

// Only source_updated_at may be absent or null; when present it must be a string date, otherwise
// decoding throws.
RemoteCloudHourlySummaryRow RemoteCloudHourlySummaryRow::fromJson(const QJsonObject& object) {
    RemoteCloudHourlySummaryRow row;
    readFigures(object, row);
    const QString updatedKey = QStringLiteral("source_updated_at");
    if (const auto updated = jsondecoding::optional(object, updatedKey)) {
        row.sourceUpdatedAt = decodeISO8601Date(jsondecoding::string(*updated, updatedKey), updatedKey);
    }
    return row;
}

HourlyAggregate RemoteCloudHourlySummaryRow::toHourlyAggregate(const QString& historyScope, const QDateTime& now) const {
    HourlyAggregate aggregate;
    // A fresh random id is made on each call, so converting the same downloaded row twice gives
    // two distinct local ids.
    aggregate.id = QUuid::createUuid();
    aggregate.accountScopeID = historyScope;
    copyFigures(*this, aggregate);
    // Severity is derived from the three minute counts rather than read from the wire; an unknown
    // metric text becomes forwardHeadLean instead of failing the row.
    aggregate.dominantSeverity = SeverityLevel::forStrainMinutes(lowStrainMinutes, moderateStrainMinutes, highStrainMinutes);
    aggregate.dominantStrainMetric = StrainMetricType::fromRawValue(dominantStrainMetric).value_or(StrainMetricType::forwardHeadLean);
    aggregate.sourceUpdatedAt = sourceUpdatedAt.value_or(now);
    // Setting lastSyncedAt equal to sourceUpdatedAt marks the new local row as already in step
    // with the backend.
    aggregate.lastSyncedAt = aggregate.sourceUpdatedAt;
    return aggregate;
}

RemoteCloudHourlySummaryDeletionRow RemoteCloudHourlySummaryDeletionRow::fromJson(const QJsonObject& object) {
    RemoteCloudHourlySummaryDeletionRow row;
    row.deviceID = requiredString(object, "device_id");
    row.hourBucket = requiredDate(object, "hour_bucket");
    row.bucketTimeZoneID = requiredString(object, "bucket_time_zone_id");
    row.deletedAt = requiredDate(object, "deleted_at");
    row.sourceUpdatedAt = requiredDate(object, "source_updated_at");
    return row;
}

HourlyAggregateDeletionTombstone RemoteCloudHourlySummaryDeletionRow::toDeletionTombstone(const QString& historyScope) const {
    HourlyAggregateDeletionTombstone tombstone;
    tombstone.id = QUuid::createUuid();
    tombstone.accountScopeID = historyScope;
    tombstone.sourceDeviceID = deviceID;
    tombstone.hourBucket = hourBucket;
    tombstone.bucketTimeZoneID = bucketTimeZoneID;
    tombstone.deletedAt = deletedAt;
    tombstone.sourceUpdatedAt = sourceUpdatedAt;
    // As with summaries, the tombstone gets a new id, and lastSyncedAt equals sourceUpdatedAt so
    // it counts as synced.
    tombstone.lastSyncedAt = sourceUpdatedAt;
    return tombstone;
}

namespace hourlysummarywire {

std::optional<HttpRequest> downloadRequest(const AuthProjectConfiguration& configuration, const QString& path,
                                           const QString& columns, const QUuid& userID, const QString& accessToken) {
    // Filters with eq. on the upper-case user id; columns limits the returned keys, which the
    // decoders then require.
    return backendrequest::get(configuration, path, {{"select", columns}, {"user_id", "eq." + stored::uuidUpperText(userID)}},
                               accessToken);
}

std::optional<HttpRequest> upsertRequest(const AuthProjectConfiguration& configuration, const QString& path,
                                         const QByteArray& body, const QString& accessToken) {
    // on_conflict names the row identity columns and preferUpsert asks to merge duplicates, so
    // re-uploading the same user, device and hour updates that row instead of adding another.
    return backendrequest::post(configuration, path, {{"on_conflict", onConflict}}, accessToken, preferUpsert, body);
}

// encodeSummaries can throw HourlySummaryEncodingError from a non-finite average; deletion rows
// hold no doubles, so nothing in them passes through insertNumber.
QByteArray encodeSummaries(const std::vector<CloudHourlySummaryRow>& rows) { return encodeArray(rows); }
QByteArray encodeDeletions(const std::vector<CloudHourlySummaryDeletionRow>& rows) { return encodeArray(rows); }

std::vector<RemoteCloudHourlySummaryRow> decodeSummaries(const QByteArray& body) {
    return decodeArray<RemoteCloudHourlySummaryRow>(body);
}

std::vector<RemoteCloudHourlySummaryDeletionRow> decodeDeletions(const QByteArray& body) {
    return decodeArray<RemoteCloudHourlySummaryDeletionRow>(body);
}

}  // namespace hourlysummarywire

}  // namespace alignetta
