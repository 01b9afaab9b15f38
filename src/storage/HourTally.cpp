/*
 * Builds and extends hourly aggregate rows from posture samples. HourTally sums one hour's scores,
 * counts samples per severity and per local minute, and lists distinct sessions. aggregate turns a
 * tally into a fresh row, while addToAverages and foldIntoStoredRow extend a stored row with new
 * samples without needing its compacted samples. mergeFigures combines several rows of one hour
 * weighted by sample count. scanSamples streams sample rows into SampleFacts, and LocalClockCache
 * maps each timestamp to its local hour start and minute.
 */
#include "storage/HourTally.h"

#include "model/RecordPersistence.h"
#include "platform/StoredForms.h"
#include "storage/StatementColumns.h"

#include <sqlite3.h>

#include <QByteArrayView>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace alignetta::hourly {

std::optional<SeverityLevel> mostFrequentOfCounts(const std::array<std::int64_t, 3>& counts) {
    // Levels without samples are left out, so a level that never occurred cannot be chosen.
    std::vector<std::pair<SeverityLevel::Value, std::int64_t>> present;
    for (int i = 0; i < 3; ++i) {
        if (counts[size_t(i)] > 0) present.emplace_back(SeverityLevel::Value(i), counts[size_t(i)]);
    }
    return mostFrequentSeverity(present);
}

SeverityLevel readSeverity(sqlite3_stmt* s, int index, const char* column) {
    const columns::Reader reader(s, "posture_samples");
    // The raw text bytes are compared directly, so no QString is built for each row read.
    const QByteArrayView bytes = reader.textBytes(index, column);
    if (bytes == "green") return SeverityLevel::green;
    if (bytes == "yellow") return SeverityLevel::yellow;
    if (bytes == "red") return SeverityLevel::red;
    reader.fail(column, QStringLiteral("cannot initialize %1 from invalid raw value \"%2\"")
                            .arg(QLatin1String(SeverityLevel::typeName()), QString::fromUtf8(bytes)));
}

namespace {

// A zero count gives 0 rather than a division by zero.
double averageOf(double sum, std::int64_t count) { return count > 0 ? sum / double(count) : 0.0; }

}  // namespace

StrainMetricType dominantStrainMetric(double forwardHead, double bodyLean, double shoulderRounding,
                                      double neckAngle) {
    // The strict > lets only a larger value take over, so ties go to the earlier metric. For
    // example, with forward head 2, body lean 2 and neck angle 3 the result is headTilt; with 2,
    // 2, 0, 0 it stays forwardHeadLean.
    StrainMetricType metric = StrainMetricType::forwardHeadLean;
    double maximum = forwardHead;
    if (bodyLean > maximum) {
        metric = StrainMetricType::bodyLean;
        maximum = bodyLean;
    }
    if (shoulderRounding > maximum) {
        metric = StrainMetricType::shoulderHunch;
        maximum = shoulderRounding;
    }
    if (neckAngle > maximum) metric = StrainMetricType::headTilt;
    return metric;
}

void HourTally::add(const SampleFacts& sample, int localMinute) {
    ++sampleCount_;
    strainSum_ += sample.postureStrain;
    forwardHeadSum_ += sample.forwardHeadScore;
    bodyLeanSum_ += sample.bodyLeanScore;
    shoulderRoundingSum_ += sample.shoulderRoundingScore;
    neckAngleSum_ += sample.neckAngleScore;
    neckLoadSum_ += sample.estimatedNeckLoadLbs;
    const int severity = severityIndex(sample.severity);
    ++severityCounts_[size_t(severity)];
    // Minutes outside 0..59 are clamped into the first or last slot.
    ++minuteCounts_[size_t(std::clamp(localMinute, 0, 59))][size_t(severity)];
    // The linear search keeps sessions_ free of duplicates, so its size counts distinct sessions.
    if (std::find(sessions_.begin(), sessions_.end(), sample.session) == sessions_.end())
        sessions_.push_back(sample.session);
}

std::int64_t HourTally::activeMinutes() const {
    std::int64_t minutes = 0;
    for (const auto& counts : minuteCounts_) {
        // A minute counts once, however many samples fall in it.
        if (counts[0] + counts[1] + counts[2] > 0) ++minutes;
    }
    return minutes;
}

std::array<std::int64_t, 3> HourTally::minuteBands() const {
    std::array<std::int64_t, 3> bands{};
    for (const auto& counts : minuteCounts_) {
        if (counts[0] + counts[1] + counts[2] == 0) continue;
        // Each active minute goes to the band of its most frequent severity; a minute with 2 green
        // and 3 red samples adds one high-strain minute.
        const auto prevailing = mostFrequentOfCounts({counts[0], counts[1], counts[2]});
        ++bands[size_t(severityIndex(prevailing.value_or(SeverityLevel::green)))];
    }
    return bands;
}

std::optional<SeverityLevel> HourTally::dominantSeverity() const { return mostFrequentOfCounts(severityCounts_); }

HourlyAggregate HourTally::aggregate(const QString& scope, const QString& device, const QDateTime& hour,
                                     const QString& timeZoneID, std::int64_t reminders) const {
    HourlyAggregate row;
    row.accountScopeID = scope;
    row.sourceDeviceID = device;
    row.hourBucket = hour;
    row.bucketTimeZoneID = timeZoneID;
    row.avgPostureStrain = averageOf(double(strainSum_), sampleCount_);
    row.avgForwardHeadScore = averageOf(forwardHeadSum_, sampleCount_);
    row.avgBodyLeanScore = averageOf(bodyLeanSum_, sampleCount_);
    row.avgShoulderRoundingScore = averageOf(shoulderRoundingSum_, sampleCount_);
    row.avgNeckAngleScore = averageOf(neckAngleSum_, sampleCount_);
    row.avgNeckLoadLbs = averageOf(neckLoadSum_, sampleCount_);
    row.sampleCount = sampleCount_;
    row.sessionCount = sessionCount();
    row.activeMinutes = activeMinutes();
    const auto bands = minuteBands();
    row.lowStrainMinutes = bands[0];
    row.moderateStrainMinutes = bands[1];
    row.highStrainMinutes = bands[2];
    // A tally without samples yields green.
    row.dominantSeverity = dominantSeverity().value_or(SeverityLevel::green);
    row.dominantStrainMetric = dominantStrainMetric(row.avgForwardHeadScore, row.avgBodyLeanScore,
                                                    row.avgShoulderRoundingScore, row.avgNeckAngleScore);
    // Reminders are counted by the caller; the samples carry none.
    row.reminderCount = reminders;
    return row;
}

void addToAverages(HourlyAggregate& row, const HourTally& added) {
    // The stored average is weighted by its sample count. For example, an average of 40 over 10
    // samples plus a sum of 100 over 2 new samples gives (400 + 100) / 12 ≈ 41.67. With no samples
    // on either side, every average becomes 0.
    const std::int64_t count = row.sampleCount + added.sampleCount();
    const double weight = double(row.sampleCount);
    auto add = [&](double average, double sum) { return count > 0 ? (average * weight + sum) / double(count) : 0.0; };
    row.avgPostureStrain = add(row.avgPostureStrain, double(added.strainSum()));
    row.avgForwardHeadScore = add(row.avgForwardHeadScore, added.forwardHeadSum());
    row.avgBodyLeanScore = add(row.avgBodyLeanScore, added.bodyLeanSum());
    row.avgShoulderRoundingScore = add(row.avgShoulderRoundingScore, added.shoulderRoundingSum());
    row.avgNeckAngleScore = add(row.avgNeckAngleScore, added.neckAngleSum());
    row.avgNeckLoadLbs = add(row.avgNeckLoadLbs, added.neckLoadSum());
    row.sampleCount = count;
}

void mergeFigures(HourlyAggregate& merged, std::span<const HourlyAggregate> rows) {
    double strain = 0, forwardHead = 0, bodyLean = 0, shoulderRounding = 0, neckAngle = 0, neckLoad = 0;
    std::int64_t samples = 0, sessions = 0, active = 0, low = 0, moderate = 0, high = 0, reminders = 0;
    for (const HourlyAggregate& row : rows) {
        // Averages are turned back into sums by their sample counts, so an hour without samples
        // adds nothing to them.
        const double weight = double(row.sampleCount);
        strain += row.avgPostureStrain * weight;
        forwardHead += row.avgForwardHeadScore * weight;
        bodyLean += row.avgBodyLeanScore * weight;
        shoulderRounding += row.avgShoulderRoundingScore * weight;
        neckAngle += row.avgNeckAngleScore * weight;
        neckLoad += row.avgNeckLoadLbs * weight;
        samples += row.sampleCount;
        sessions += row.sessionCount;
        active += row.activeMinutes;
        low += row.lowStrainMinutes;
        moderate += row.moderateStrainMinutes;
        high += row.highStrainMinutes;
        reminders += row.reminderCount;
    }
    // With no samples every sum is already 0, and dividing by 1 keeps the averages at 0.
    const double divisor = samples >= 1 ? double(samples) : 1.0;
    merged.avgPostureStrain = strain / divisor;
    merged.avgForwardHeadScore = forwardHead / divisor;
    merged.avgBodyLeanScore = bodyLean / divisor;
    merged.avgShoulderRoundingScore = shoulderRounding / divisor;
    merged.avgNeckAngleScore = neckAngle / divisor;
    merged.avgNeckLoadLbs = neckLoad / divisor;
    merged.sampleCount = samples;
    merged.sessionCount = sessions;
    merged.activeMinutes = active;
    merged.lowStrainMinutes = low;
    merged.moderateStrainMinutes = moderate;
    merged.highStrainMinutes = high;
    merged.reminderCount = reminders;
    // The merged severity comes from the summed band minutes, not from sample counts.
    merged.dominantSeverity = SeverityLevel::forStrainMinutes(low, moderate, high);
    merged.dominantStrainMetric = dominantStrainMetric(merged.avgForwardHeadScore, merged.avgBodyLeanScore,
                                                       merged.avgShoulderRoundingScore, merged.avgNeckAngleScore);
}

HourlyAggregate foldIntoStoredRow(const HourlyAggregate& stored, const HourTally& allStored,
                                  const HourTally& unseen, const QString& timeZoneID, std::int64_t reminders) {
    HourlyAggregate row = stored;
    addToAverages(row, unseen);
    const std::int64_t count = row.sampleCount;
    // The session count takes the larger of the stored figure and the recount, capped at the
    // sample count.
    row.sessionCount = std::min(count, std::max(stored.sessionCount, allStored.sessionCount()));

    // Minutes: the stored row's bands stand; minutes that the stored samples
    // show beyond them go to the band the new samples mostly fall in.
    const std::int64_t active = std::min<std::int64_t>(
        std::min<std::int64_t>(60, count), std::max(stored.activeMinutes, allStored.activeMinutes()));
    // For example, with 20 stored active minutes, 23 recounted and 50 samples, active is 23 and
    // the 3 extra minutes join the band of the new samples' dominant severity. With only 15
    // samples, active is capped at 15, nothing is added, and the stored 20 stand.
    const std::int64_t extra = active - stored.activeMinutes;
    if (extra > 0) {
        const auto band = (unseen.sampleCount() > 0 ? unseen : allStored).dominantSeverity().value_or(SeverityLevel::green);
        if (band == SeverityLevel::green) row.lowStrainMinutes += extra;
        if (band == SeverityLevel::yellow) row.moderateStrainMinutes += extra;
        if (band == SeverityLevel::red) row.highStrainMinutes += extra;
    }
    row.activeMinutes = std::max(active, stored.activeMinutes);

    // Severity: the samples still stored count as they are; the compacted
    // ones count for the stored row's dominant level.
    std::array<std::int64_t, 3> severities = allStored.severityCounts();
    // Samples the row counts but the tally no longer holds are taken as compacted. For example, a
    // row of 50 samples with 30 still stored and a yellow dominant level adds 20 to yellow.
    const std::int64_t compacted = std::max<std::int64_t>(0, count - allStored.sampleCount());
    severities[size_t(severityIndex(stored.dominantSeverity))] += compacted;
    row.dominantSeverity = mostFrequentOfCounts(severities).value_or(SeverityLevel::green);

    row.dominantStrainMetric = dominantStrainMetric(row.avgForwardHeadScore, row.avgBodyLeanScore,
                                                    row.avgShoulderRoundingScore, row.avgNeckAngleScore);
    // The larger value is kept, so a row's reminder count never goes down.
    row.reminderCount = std::max(stored.reminderCount, reminders);
    row.bucketTimeZoneID = timeZoneID;
    // Clearing lastSyncedAt makes the rebuilt row pending for upload again.
    row.lastSyncedAt.reset();
    return row;
}

LocalClockCache::Place LocalClockCache::place(std::int64_t utcMs) {
    // This is floor division, so negative times land in the earlier minute; for example, −1 ms
    // gives minute −1, not 0.
    const std::int64_t minute = utcMs >= 0 ? utcMs / msPerMinute : (utcMs - msPerMinute + 1) / msPerMinute;
    // Consecutive samples of the same minute skip the map lookup.
    if (minute == lastMinute_) return last_;
    auto it = cache_.find(minute);
    if (it == cache_.end()) {
        const QDateTime instant = QDateTime::fromMSecsSinceEpoch(minute * msPerMinute, Qt::UTC);
        const QDateTime local = instant.toTimeZone(zone_);
        // The cached place is keyed by the UTC minute and holds the zone's hour start in
        // milliseconds and the local minute.
        Place computed{stored::hourStart(instant, zone_).toMSecsSinceEpoch(), local.time().minute()};
        it = cache_.emplace(minute, computed).first;
    }
    lastMinute_ = minute;
    last_ = it->second;
    return last_;
}

void scanSamples(Database& db, const QString& sql, const Arguments& arguments,
                 const std::function<void(const SampleFacts&, const QByteArray& scopeUtf8)>& visit) {
    // Rows are read straight from the statement: a whole day of samples is
    // too many to build Row values for.
    SampleFacts facts;
    // One SampleFacts and one scope buffer are reused for every row, and the scope is copied only
    // when its bytes change, so `visit` must copy whatever it keeps.
    QByteArray scope;
    db.forEachRow(sql, arguments, [&](sqlite3_stmt* s) {
        const columns::Reader row(s, "posture_samples");
        facts.id = row.uuid(0, "id");
        facts.session = row.uuidBytes(1, "sessionId");
        facts.timestampMs = row.dateMs(2, "timestamp");
        facts.postureStrain = row.integer(3, "postureStrain");
        facts.forwardHeadScore = row.real(4, "forwardHeadScore");
        facts.bodyLeanScore = row.real(5, "bodyLeanScore");
        facts.shoulderRoundingScore = row.real(6, "shoulderRoundingScore");
        facts.neckAngleScore = row.real(7, "neckAngleScore");
        facts.estimatedNeckLoadLbs = row.real(8, "estimatedNeckLoadLbs");
        facts.severity = readSeverity(s, 9, "severity");
        row.real(10, "landmarkConfidence");
        const QByteArrayView scopeBytes = row.textBytes(11, "accountScopeID");
        if (scopeBytes != QByteArrayView(scope)) scope = scopeBytes.toByteArray();
        visit(facts, scope);
    });
}

SampleFacts factsOf(const PostureSample& sample) {
    SampleFacts facts;
    facts.id = sample.id;
    const QByteArray session = sample.sessionId.toRfc4122();
    // The session id is stored as its 16 RFC 4122 bytes.
    std::memcpy(facts.session.data(), session.constData(), 16);
    facts.timestampMs = stored::truncatedToMilliseconds(sample.timestamp).toMSecsSinceEpoch();
    facts.postureStrain = sample.postureStrain;
    facts.forwardHeadScore = sample.forwardHeadScore;
    facts.bodyLeanScore = sample.bodyLeanScore;
    facts.shoulderRoundingScore = sample.shoulderRoundingScore;
    facts.neckAngleScore = sample.neckAngleScore;
    facts.estimatedNeckLoadLbs = sample.estimatedNeckLoadLbs;
    facts.severity = sample.severity;
    return facts;
}

// The hour is half-open, [hour, hour + 1 h), and counts the reminders of every device in the
// scope.
std::int64_t reminderCount(Database& db, const QString& scope, const QDateTime& hour) {
    const auto row = db.queryOne(
        QStringLiteral("SELECT COUNT(*) AS n FROM reminder_events WHERE accountScopeID = ? AND timestamp >= ? AND "
                       "timestamp < ?"),
        {scope, hour, hour.addMSecs(msPerHour)});
    // With no result row the count is 0.
    return row ? row->int64(QStringLiteral("n")) : 0;
}

}  // namespace alignetta::hourly
