#include "storage/HourlyAggregateRebuild.h"

#include "model/RecordPersistence.h"
#include "platform/StoredForms.h"
#include "storage/HourTally.h"

#include <QSet>

#include <sqlite3.h>

#include <algorithm>
#include <map>

namespace alignetta::hourly {

namespace {

std::int64_t total(const SeverityCounts& counts) { return counts[0] + counts[1] + counts[2]; }

// Samples per severity of the scope in [from, to); served by an index alone,
// in one pass.
SeverityCounts severityCounts(Database& db, const QString& scope, qint64 fromMs, qint64 toMs) {
    SeverityCounts counts{};
    const auto row = db.queryOne(
        QStringLiteral("SELECT COUNT(*) AS total, TOTAL(severity = 'green') AS green, TOTAL(severity = 'yellow') AS "
                       "yellow, TOTAL(severity = 'red') AS red FROM posture_samples WHERE accountScopeID = ? AND "
                       "timestamp >= ? AND timestamp < ?"),
        {scope, QDateTime::fromMSecsSinceEpoch(fromMs, Qt::UTC), QDateTime::fromMSecsSinceEpoch(toMs, Qt::UTC)});
    if (!row) return counts;
    counts = {row->int64(QStringLiteral("green")), row->int64(QStringLiteral("yellow")),
              row->int64(QStringLiteral("red"))};
    if (total(counts) != row->int64(QStringLiteral("total"))) {
        throw DatabaseError::decoding(QStringLiteral("posture_samples"), QStringLiteral("severity"),
                                      QStringLiteral("cannot initialize SeverityLevel from a stored value"));
    }
    return counts;
}

// Whether the scope holds more than `atMost` samples of the session in the hour.
bool hasMoreSamplesOfSession(Database& db, const QString& scope, const QUuid& session, const QDateTime& hour,
                             std::int64_t atMost) {
    const auto row = db.queryOne(
        QStringLiteral("SELECT COUNT(*) AS n FROM (SELECT 1 FROM posture_samples WHERE accountScopeID = ? AND "
                       "sessionId = ? AND timestamp >= ? AND timestamp < ? LIMIT ?)"),
        {scope, session, hour, hour.addMSecs(msPerHour), atMost + 1});
    return row && row->int64(QStringLiteral("n")) > atMost;
}

struct NewSamples {
    HourTally tally;
    // UTC minute start -> local minute's severity counts of the new samples.
    std::map<qint64, SeverityCounts> minutes;
    std::map<QUuid, std::int64_t> sessions;
};

// The stored row, exact for the samples it was computed from, plus samples
// written since: sums and counts are added; the sessions, minutes and
// severity that may change are looked up for just what the new samples touch.
HourlyAggregate addToRow(Database& db, const HourlyAggregate& stored, const NewSamples& added,
                         const SeverityCounts& hourCounts, const QString& scope, const QDateTime& hour) {
    HourlyAggregate row = stored;
    addToAverages(row, added.tally);

    for (const auto& [session, samples] : added.sessions) {
        if (!hasMoreSamplesOfSession(db, scope, session, hour, samples)) ++row.sessionCount;
    }

    std::int64_t* bands[3] = {&row.lowStrainMinutes, &row.moderateStrainMinutes, &row.highStrainMinutes};
    for (const auto& [minuteStart, addedCounts] : added.minutes) {
        const SeverityCounts now = severityCounts(db, scope, minuteStart, minuteStart + msPerMinute);
        SeverityCounts before{};
        for (size_t i = 0; i < 3; ++i) before[i] = now[i] - addedCounts[i];
        if (total(before) > 0) {
            --*bands[severityIndex(mostFrequentOfCounts(before).value_or(SeverityLevel::green))];
        } else {
            ++row.activeMinutes;
        }
        ++*bands[severityIndex(mostFrequentOfCounts(now).value_or(SeverityLevel::green))];
    }

    row.dominantSeverity = mostFrequentOfCounts(hourCounts).value_or(SeverityLevel::green);
    row.dominantStrainMetric = dominantStrainMetric(row.avgForwardHeadScore, row.avgBodyLeanScore,
                                                    row.avgShoulderRoundingScore, row.avgNeckAngleScore);
    return row;
}

}  // namespace

void rebuildHourlyAggregates(Database& db, const QString& scope, const QString& device,
                             const std::set<QDateTime>& hourStarts, const Clock& clock,
                             const std::vector<PostureSample>& inserted, HourSeverityMemo* memo) {
    if (hourStarts.empty()) return;
    const QTimeZone zone = stored::currentTimeZone();
    const QString zoneID = QString::fromUtf8(zone.id());
    LocalClockCache local(zone);

    // The samples this transaction wrote, by hour.
    std::map<qint64, NewSamples> added;
    QSet<QUuid> insertedIDs;
    for (const PostureSample& sample : inserted) {
        const SampleFacts facts = factsOf(sample);
        const LocalClockCache::Place place = local.place(facts.timestampMs);
        if (facts.timestampMs < place.hourStartMs || facts.timestampMs >= place.hourStartMs + msPerHour) continue;
        NewSamples& hour = added[place.hourStartMs];
        hour.tally.add(facts, place.minute);
        ++hour.minutes[facts.timestampMs - facts.timestampMs % msPerMinute][size_t(severityIndex(facts.severity))];
        ++hour.sessions[sample.sessionId];
        insertedIDs.insert(sample.id);
    }

    const QString scan = QStringLiteral("SELECT %1 FROM posture_samples WHERE accountScopeID = ? AND timestamp >= ? "
                                        "AND timestamp < ?")
                             .arg(QLatin1String(sampleColumns));
    for (const QDateTime& hour : hourStarts) {
        const qint64 hourMs = hour.toMSecsSinceEpoch();
        const std::optional<HourlyAggregate> existing = storedRowOfKey<HourlyAggregate>(db, scope, device, hour);
        const auto found = added.find(hourMs);

        std::optional<HourlyAggregate> row;
        // The severity counts of the samples the new row stands for, when
        // it stands for exactly the hour's stored samples.
        std::optional<SeverityCounts> rowCounts;
        bool folded = false;
        if (existing && found != added.end()) {
            // When the stored row counted exactly the samples that were here
            // before this write, it only needs the new ones added.
            const HourTally& tally = found->second.tally;
            SeverityCounts hourCounts{};
            if (const auto before = memo ? memo->countsFor(*existing) : std::nullopt) {
                for (size_t i = 0; i < 3; ++i) hourCounts[i] = (*before)[i] + tally.severityCounts()[i];
            } else {
                hourCounts = severityCounts(db, scope, hourMs, hourMs + msPerHour);
            }
            if (existing->sampleCount == total(hourCounts) - tally.sampleCount()) {
                row = addToRow(db, *existing, found->second, hourCounts, scope, hour);
                rowCounts = hourCounts;
            }
        }
        if (!row) {
            HourTally all;
            HourTally unseen;
            scanSamples(db, scan, {scope, hour, hour.addMSecs(msPerHour)},
                        [&](const SampleFacts& sample, const QByteArray&) {
                            const int minute = local.place(sample.timestampMs).minute;
                            all.add(sample, minute);
                            if (insertedIDs.contains(sample.id)) unseen.add(sample, minute);
                        });
            if (all.sampleCount() == 0) continue;
            // The stored row counted every sample of the hour that is still
            // here and not new; when it counts more, the rest were compacted
            // away and the row must keep them.
            const std::int64_t seen = all.sampleCount() - unseen.sampleCount();
            folded = existing && existing->sampleCount > seen;
            row = folded ? foldIntoStoredRow(*existing, all, unseen, zoneID, 0)
                         : all.aggregate(scope, device, hour, zoneID, 0);
            if (!folded) rowCounts = all.severityCounts();
        }
        const std::int64_t reminders = reminderCount(db, scope, hour);
        // A folded row keeps the reminders of its compacted hour, whose
        // events are gone too.
        row->reminderCount = folded ? std::max(existing->reminderCount, reminders) : reminders;
        row->accountScopeID = scope;
        row->sourceDeviceID = device;
        row->hourBucket = hour;
        row->bucketTimeZoneID = zoneID;
        row->sourceUpdatedAt = stored::truncatedToMilliseconds(clock.now());
        row->lastSyncedAt.reset();
        row->id = insertOrOverwrite(db, *row, existing);
        if (memo && rowCounts) memo->remember(*row, *rowCounts);
    }
}

std::set<QDateTime> affectedHourStarts(const std::vector<PostureSample>& samples) {
    std::set<std::int64_t> hourMs;
    LocalClockCache local(stored::currentTimeZone());
    for (const PostureSample& sample : samples) {
        if (sample.timestamp.isValid()) hourMs.insert(local.place(sample.timestamp.toMSecsSinceEpoch()).hourStartMs);
    }
    std::set<QDateTime> hours;
    for (const std::int64_t ms : hourMs) hours.insert(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    return hours;
}

void writeSamples(Database& db, const std::vector<PostureSample>& samples, const QString& scope,
                  const QString& device, const std::set<QDateTime>& hourStarts, const Clock& clock,
                  HourSeverityMemo* memo) {
    if (memo) memo->beginBatch(db.totalChanges());
    for (const PostureSample& sample : samples) {
        PostureSample scoped = sample;
        scoped.accountScopeID = scope;
        insertRecord(db, scoped);
    }
    rebuildHourlyAggregates(db, scope, device, hourStarts, clock, samples, memo);
    if (memo) memo->endBatch(db.totalChanges());
}

void ensureHistoryIndexes(Database& db) {
    // Hour and minute windows of one scope, counted from the index alone.
    db.createIndex(QStringLiteral("posture_samples_scope_timestamp_severity"), QStringLiteral("posture_samples"),
                   {QStringLiteral("accountScopeID"), QStringLiteral("timestamp"), QStringLiteral("severity")}, false,
                   true);
    // Whether a session already has samples in an hour.
    db.createIndex(QStringLiteral("posture_samples_scope_session_timestamp"), QStringLiteral("posture_samples"),
                   {QStringLiteral("accountScopeID"), QStringLiteral("sessionId"), QStringLiteral("timestamp")}, false,
                   true);
    db.createIndex(QStringLiteral("reminder_events_scope_timestamp"), QStringLiteral("reminder_events"),
                   {QStringLiteral("accountScopeID"), QStringLiteral("timestamp")}, false, true);
    db.createIndex(QStringLiteral("hourly_aggregates_scope_hour"), QStringLiteral("hourly_aggregates"),
                   {QStringLiteral("accountScopeID"), QStringLiteral("hourBucket")}, false, true);
}

}  // namespace alignetta::hourly
