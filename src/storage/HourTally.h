#pragma once

#include "model/Enumerations.h"
#include "model/HourlyAggregate.h"
#include "model/PostureSample.h"
#include "model/RecordPersistence.h"
#include "platform/Database.h"

#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

// The per-hour computation shared by the hourly rebuild and the compaction:
// what an hour of samples adds up to, and the two rules that pick a dominant
// metric and a dominant severity. Also the merge of rows of one hour and the
// reads and writes of a row by its (scope, device, hour) key that the other
// history operations share.
namespace alignetta::hourly {

inline constexpr std::int64_t msPerMinute = 60'000;
inline constexpr std::int64_t msPerHour = 3'600'000;

// A severity's place in counts kept as green, yellow, red.
inline int severityIndex(SeverityLevel level) { return int(SeverityLevel::Value(level)); }

// The strain metric with the largest average. Comparisons are strict, so a
// tie goes to the earlier of forward head, body lean, shoulder rounding,
// neck angle.
StrainMetricType dominantStrainMetric(double forwardHead, double bodyLean, double shoulderRounding,
                                      double neckAngle);

// The severity with the largest count; nothing for an empty map. Equal
// counts go to the more severe level, whatever the map's order.
template <typename Map>
std::optional<SeverityLevel> mostFrequentSeverity(const Map& counts) {
    std::optional<SeverityLevel> best;
    std::int64_t bestCount = 0;
    for (const auto& [severity, count] : counts) {
        const SeverityLevel level(severity);
        if (!best || std::int64_t(count) > bestCount ||
            (std::int64_t(count) == bestCount && int(SeverityLevel::Value(level)) > int(SeverityLevel::Value(*best)))) {
            best = level;
            bestCount = std::int64_t(count);
        }
    }
    return best;
}

// The same over counts indexed by green, yellow, red.
std::optional<SeverityLevel> mostFrequentOfCounts(const std::array<std::int64_t, 3>& counts);

// The 16 bytes of a session identifier.
using SessionKey = std::array<unsigned char, 16>;  // columns::UuidBytes

// What one sample contributes to its hour.
struct SampleFacts {
    std::int64_t timestampMs = 0;  // UTC, as stored (whole milliseconds)
    SessionKey session{};
    std::int64_t postureStrain = 0;
    double forwardHeadScore = 0;
    double bodyLeanScore = 0;
    double shoulderRoundingScore = 0;
    double neckAngleScore = 0;
    double estimatedNeckLoadLbs = 0;
    SeverityLevel severity;
    QUuid id;
};

// Running sums of one hour of samples.
class HourTally {
public:
    void add(const SampleFacts& sample, int localMinute);

    std::int64_t sampleCount() const { return sampleCount_; }
    std::int64_t sessionCount() const { return std::int64_t(sessions_.size()); }
    std::int64_t activeMinutes() const;
    // Active minutes whose prevailing severity is green, yellow, red.
    std::array<std::int64_t, 3> minuteBands() const;
    const std::array<std::int64_t, 3>& severityCounts() const { return severityCounts_; }
    std::optional<SeverityLevel> dominantSeverity() const;

    std::int64_t strainSum() const { return strainSum_; }
    double forwardHeadSum() const { return forwardHeadSum_; }
    double bodyLeanSum() const { return bodyLeanSum_; }
    double shoulderRoundingSum() const { return shoulderRoundingSum_; }
    double neckAngleSum() const { return neckAngleSum_; }
    double neckLoadSum() const { return neckLoadSum_; }

    // The hour's row, computed from these samples alone. Everything but the
    // identity, the key and the stamps: `id` and `sourceUpdatedAt` are left
    // for the writer, `lastSyncedAt` is absent.
    HourlyAggregate aggregate(const QString& scope, const QString& device, const QDateTime& hour,
                              const QString& timeZoneID, std::int64_t reminderCount) const;

private:
    std::int64_t sampleCount_ = 0;
    std::int64_t strainSum_ = 0;
    double forwardHeadSum_ = 0;
    double bodyLeanSum_ = 0;
    double shoulderRoundingSum_ = 0;
    double neckAngleSum_ = 0;
    double neckLoadSum_ = 0;
    std::array<std::int64_t, 3> severityCounts_{};
    std::array<std::array<std::int32_t, 3>, 60> minuteCounts_{};
    std::vector<SessionKey> sessions_;  // distinct; an hour holds few
};

// Adds the samples' sums to the row's averages and its sample count, each
// average weighted by the samples it already stands for.
void addToAverages(HourlyAggregate& row, const HourTally& added);

// Sets the row's figures to those of the given rows of one hour together:
// averages weighted by sample count, counts and minutes summed, the severity
// of the summed band minutes and the dominant metric of the averages. The
// identity, key and stamps of `merged` are left as they are.
void mergeFigures(HourlyAggregate& merged, std::span<const HourlyAggregate> rows);

// The stored row of an hour folded together with samples it has not seen.
// Used when part of the row's samples were compacted away, so the row cannot
// be recomputed from the samples still stored. `stored` already counts
// `seen`'s samples; `unseen` are new. Sessions and minutes of the compacted
// part are not kept anywhere, so a new sample's session and minute count as
// known unless the stored samples show more of them.
HourlyAggregate foldIntoStoredRow(const HourlyAggregate& stored, const HourTally& allStored, const HourTally& unseen,
                                  const QString& timeZoneID, std::int64_t reminderCount);

// Local hour start and minute of instants in one zone, cached per UTC
// minute: a zone's offset only changes on a minute boundary.
class LocalClockCache {
public:
    explicit LocalClockCache(QTimeZone zone) : zone_(std::move(zone)) {}
    struct Place {
        std::int64_t hourStartMs;
        int minute;
    };
    Place place(std::int64_t utcMs);
    const QTimeZone& zone() const { return zone_; }

private:
    QTimeZone zone_;
    std::int64_t lastMinute_ = INT64_MIN;
    Place last_{0, 0};
    std::unordered_map<std::int64_t, Place> cache_;
};

// Steps through the rows of a statement over `posture_samples` that selects
// exactly sampleColumns (in that order), decoding each strictly: a NULL or
// ill-formed value fails with a decoding error naming the column. The
// callback gets each sample and its scope's raw text.
inline constexpr const char* sampleColumns =
    "id, sessionId, timestamp, postureStrain, forwardHeadScore, bodyLeanScore, shoulderRoundingScore, "
    "neckAngleScore, estimatedNeckLoadLbs, severity, landmarkConfidence, accountScopeID";
void scanSamples(Database& db, const QString& sql, const Arguments& arguments,
                 const std::function<void(const SampleFacts&, const QByteArray& scopeUtf8)>& visit);

// The severity in column `index` of a statement's current row over
// `posture_samples`; an unknown text fails with a decoding error.
SeverityLevel readSeverity(sqlite3_stmt* statement, int index, const char* column);

// Facts of an in-memory sample, as they will be stored.
SampleFacts factsOf(const PostureSample& sample);

// Inserts the row (under a new id when it has none), or writes it over the
// stored row of its key under the stored row's id. Returns the id the row is
// stored under.
template <typename Record>
QUuid insertOrOverwrite(Database& db, Record row, const std::optional<Record>& stored) {
    if (stored) {
        row.id = stored->id;
        updateRecord(db, row);
    } else {
        if (row.id.isNull()) row.id = QUuid::createUuid();
        insertRecord(db, row);
    }
    return row.id;
}

// The stored row of (scope, device, hour) in the record's table (aggregates
// or tombstones), if any.
template <typename Record>
std::optional<Record> storedRowOfKey(Database& db, const QString& scope, const QString& device,
                                     const QDateTime& hour) {
    return fetchOneRecord<Record>(db,
                                  QStringLiteral("SELECT * FROM %1 WHERE accountScopeID = ? AND sourceDeviceID = ? "
                                                 "AND hourBucket = ?")
                                      .arg(QLatin1String(Record::databaseTableName)),
                                  {scope, device, hour});
}

// Reminder events of the scope with hour <= timestamp < hour + 1 h.
std::int64_t reminderCount(Database& db, const QString& scope, const QDateTime& hour);

}  // namespace alignetta::hourly
