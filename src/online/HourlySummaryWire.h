#pragma once

#include "model/HourlyAggregate.h"
#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

// The two backend tables of the shared hourly history: what goes up, what
// comes down, and how requests to them are built.
namespace alignetta {

// The backend refused a history request.
class CloudHistorySyncError {
public:
    enum class Kind { syncFailed };

    static CloudHistorySyncError syncFailed(int statusCode) { return CloudHistorySyncError(statusCode); }

    Kind kind() const { return Kind::syncFailed; }
    int statusCode() const { return statusCode_; }
    // "Hourly history sync failed with status 401."
    QString errorDescription() const;

    friend bool operator==(const CloudHistorySyncError&, const CloudHistorySyncError&) = default;

private:
    explicit CloudHistorySyncError(int statusCode) : statusCode_(statusCode) {}
    int statusCode_;
};

// Whatever a history request or a whole run failed with: the refusal above,
// or a failure of the exchange, of the answer, of the upload body or of the
// store, passed through with its own description.
class CloudHistorySyncFailure {
public:
    enum class Kind {
        syncFailed,  // status outside 200-299
        badURL,      // the base URL and path form no request URL
        transport,   // no answer: network failure, timeout, cancellation
        decoding,    // a downloaded body that does not decode
        encoding,    // an upload row that is not valid JSON (a non-finite number)
        storage,     // the local store failed
    };

    CloudHistorySyncFailure(CloudHistorySyncError error) : kind_(Kind::syncFailed), syncError_(error) {}
    CloudHistorySyncFailure(HttpError error) : kind_(Kind::transport), transportError_(error.kind()), description_(error.description()) {}
    CloudHistorySyncFailure(Kind kind, QString description) : kind_(kind), description_(std::move(description)) {}

    Kind kind() const { return kind_; }
    const std::optional<CloudHistorySyncError>& syncError() const { return syncError_; }
    const std::optional<HttpError::Kind>& transportError() const { return transportError_; }
    bool isCancellation() const { return transportError_ == HttpError::Kind::cancelled; }
    // The text that is logged for a failed run.
    QString localizedDescription() const;

private:
    Kind kind_;
    std::optional<CloudHistorySyncError> syncError_;
    std::optional<HttpError::Kind> transportError_;
    QString description_;
};

// An upload row that cannot be written as JSON.
class HourlySummaryEncodingError : public std::exception {
public:
    HourlySummaryEncodingError(const QString& key, double value);
    const QString& description() const { return description_; }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    QString description_;
    std::string what_;
};

// The columns an uploaded and a downloaded summary share.
struct HourlySummaryFigures {
    QString deviceID;
    QDateTime hourBucket;
    QString bucketTimeZoneID;
    double avgPostureStrain = 0;
    double avgForwardHeadScore = 0;
    double avgBodyLeanScore = 0;
    double avgShoulderRoundingScore = 0;
    double avgNeckAngleScore = 0;
    double avgNeckLoadLbs = 0;
    std::int64_t sampleCount = 0;
    std::int64_t sessionCount = 0;
    std::int64_t activeMinutes = 0;
    std::int64_t lowStrainMinutes = 0;
    std::int64_t moderateStrainMinutes = 0;
    std::int64_t highStrainMinutes = 0;
    QString dominantStrainMetric;  // the raw text
    std::int64_t reminderCount = 0;
};

// One uploaded hour of one device ("alignetta_hourly_summaries").
struct CloudHourlySummaryRow : HourlySummaryFigures {
    QUuid userID;  // written upper case
    QDateTime sourceUpdatedAt;
    std::optional<QDateTime> deletedAt;  // never set by the sync; left out when absent

    CloudHourlySummaryRow() = default;
    CloudHourlySummaryRow(const QUuid& userID, const HourlyAggregate& aggregate);

    // Throws HourlySummaryEncodingError for a non-finite average.
    QJsonObject toJson() const;
};

// One uploaded deleted hour ("alignetta_hourly_summary_deletions").
struct CloudHourlySummaryDeletionRow {
    QUuid userID;
    QString deviceID;
    QDateTime hourBucket;
    QString bucketTimeZoneID;
    QDateTime deletedAt;
    QDateTime sourceUpdatedAt;

    CloudHourlySummaryDeletionRow() = default;
    CloudHourlySummaryDeletionRow(const QUuid& userID, const HourlyAggregateDeletionTombstone& tombstone);

    QJsonObject toJson() const;
};

// One downloaded hour of any device of the account.
struct RemoteCloudHourlySummaryRow : HourlySummaryFigures {
    std::optional<QDateTime> sourceUpdatedAt;  // a missing key or null

    // Every key but "source_updated_at" required and not null; other keys
    // ignored. Throws DecodingError.
    static RemoteCloudHourlySummaryRow fromJson(const QJsonObject& object);

    // A new local row of the history scope that counts as synced: a new id,
    // lastSyncedAt = sourceUpdatedAt (`now` when the row had none), the
    // dominant severity from the three minute counts, and forwardHeadLean for
    // an unknown metric text.
    HourlyAggregate toHourlyAggregate(const QString& historyScope, const QDateTime& now) const;
};

// One downloaded deleted hour.
struct RemoteCloudHourlySummaryDeletionRow {
    QString deviceID;
    QDateTime hourBucket;
    QString bucketTimeZoneID;
    QDateTime deletedAt;
    QDateTime sourceUpdatedAt;

    // All five keys required. Throws DecodingError.
    static RemoteCloudHourlySummaryDeletionRow fromJson(const QJsonObject& object);

    HourlyAggregateDeletionTombstone toDeletionTombstone(const QString& historyScope) const;
};

// Every date of a download: the backend form with milliseconds, else the form
// without fractional seconds; otherwise a data-corrupted DecodingError whose
// text holds "Invalid ISO8601 date: " and the text.
QDateTime decodeISO8601Date(const QString& text, const QString& key = {});

namespace hourlysummarywire {

inline constexpr char summariesPath[] = "/rest/v1/alignetta_hourly_summaries";
inline constexpr char deletionsPath[] = "/rest/v1/alignetta_hourly_summary_deletions";
inline constexpr char summaryColumns[] =
    "device_id,hour_bucket,bucket_time_zone_id,avg_posture_strain,avg_forward_head_score,avg_body_lean_score,"
    "avg_shoulder_rounding_score,avg_neck_angle_score,avg_neck_load_lbs,sample_count,session_count,active_minutes,"
    "low_strain_minutes,moderate_strain_minutes,high_strain_minutes,dominant_strain_metric,reminder_count,source_updated_at";
inline constexpr char deletionColumns[] = "device_id,hour_bucket,bucket_time_zone_id,deleted_at,source_updated_at";
inline constexpr char onConflict[] = "user_id,device_id,hour_bucket";
inline constexpr char preferUpsert[] = "resolution=merge-duplicates,return=minimal";

// GET <path>?select=<columns>&user_id=eq.<UPPER-CASE id>; none when no URL forms.
std::optional<HttpRequest> downloadRequest(const AuthProjectConfiguration& configuration, const QString& path,
                                           const QString& columns, const QUuid& userID, const QString& accessToken);
// POST <path>?on_conflict=user_id,device_id,hour_bucket with the merge
// preference; none when no URL forms.
std::optional<HttpRequest> upsertRequest(const AuthProjectConfiguration& configuration, const QString& path,
                                         const QByteArray& body, const QString& accessToken);

// One compact JSON array (throw HourlySummaryEncodingError).
QByteArray encodeSummaries(const std::vector<CloudHourlySummaryRow>& rows);
QByteArray encodeDeletions(const std::vector<CloudHourlySummaryDeletionRow>& rows);

// A whole download body (throw DecodingError); an empty array is no rows.
std::vector<RemoteCloudHourlySummaryRow> decodeSummaries(const QByteArray& body);
std::vector<RemoteCloudHourlySummaryDeletionRow> decodeDeletions(const QByteArray& body);

}  // namespace hourlysummarywire

}  // namespace alignetta
