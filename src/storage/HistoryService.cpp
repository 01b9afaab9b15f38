/*
 * Builds day, hourly-bucket, month and period summaries of posture history on top of a storage
 * protocol. Most views split their range at the start of the current local day. Today comes from
 * raw samples and reminder events, while earlier days come from hourly aggregate rows.
 * AggregateMetricAccumulator is the shared running sum for both sources: samples add their scores
 * directly, and aggregates add their averages weighted by sample count. The accumulator also picks
 * the dominant strain metric. Each call reads now from the clock and the zone from the current
 * system setting.
 */
#include "storage/HistoryService.h"

#include "storage/HourTally.h"

#include "platform/StoredForms.h"

#include <QTimeZone>

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <utility>

namespace alignetta {

namespace {

constexpr qint64 kMsPerMinute = 60'000;
constexpr qint64 kMsPerHour = 3'600'000;
constexpr int kBucketsPerDay = 24;

using SeverityCounts = std::unordered_map<SeverityLevel, std::int64_t>;

// Rounds toward negative infinity. floorDiv(-1, 3600000) is -1 where plain division gives 0, so an
// instant just before dayStart falls outside bucket 0.
qint64 floorDiv(qint64 a, qint64 b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

// Whole minutes from the reference to the instant, truncated toward zero.
qint64 minuteIndex(const QDateTime& instant, const QDateTime& reference) {
    return (instant.toMSecsSinceEpoch() - reference.toMSecsSinceEpoch()) / kMsPerMinute;
}

// Counts distinct minute indexes, so any number of samples within one minute adds one active
// minute. Example: samples at 10 s, 50 s and 90 s after the reference give minutes 0, 0 and 1, so
// the count is 2.
std::int64_t distinctMinutes(const std::vector<PostureSample>& samples, const QDateTime& reference) {
    std::set<qint64> minutes;
    for (const PostureSample& sample : samples) minutes.insert(minuteIndex(sample.timestamp, reference));
    return static_cast<std::int64_t>(minutes.size());
}

bool isWithin(const QDateTime& instant, const QDateTime& start, const QDateTime& end) {
    return start <= instant && instant < end;
}

// Figures of raw samples as the current day shows them: the mean strain is an
// integer quotient, the neck load a real mean. `samples` is not empty.
struct SampleFigures {
    double avgPostureStrain = 0;
    double avgNeckLoadLbs = 0;
    SeverityLevel dominantSeverity = SeverityLevel::green;
    StrainMetricType dominantStrainMetric = StrainMetricType::forwardHeadLean;
};

SampleFigures figuresOfSamples(const std::vector<PostureSample>& samples) {
    const auto count = static_cast<std::int64_t>(samples.size());
    std::int64_t strainSum = 0;
    double neckLoadSum = 0;
    SeverityCounts severities;
    for (const PostureSample& sample : samples) {
        strainSum += sample.postureStrain;
        neckLoadSum += sample.estimatedNeckLoadLbs;
        ++severities[sample.severity];
    }
    AggregateMetricAccumulator metrics;
    metrics.addSamples(samples);
    SampleFigures figures;
    // strainSum / count divides integers before the cast. Strains 3, 4 and 4 give 11 / 3 = 3.0,
    // not 3.67.
    figures.avgPostureStrain = static_cast<double>(strainSum / count);
    // count is at least one because every caller skips empty sample lists.
    figures.avgNeckLoadLbs = neckLoadSum / static_cast<double>(count);
    figures.dominantSeverity = hourly::mostFrequentSeverity(severities).value_or(SeverityLevel::green);
    figures.dominantStrainMetric = metrics.dominantStrainMetric();
    return figures;
}

// The calendar day that holds a date: its first instant and the next day's.
struct CalendarDay {
    QDate day;
    QDateTime start;
    QDateTime end;
};

CalendarDay calendarDay(const QDateTime& date, const QTimeZone& zone) {
    return {stored::localDate(date, zone), stored::startOfDay(date, zone), stored::startOfNextDay(date, zone)};
}

std::vector<PostureSample> samplesOfDay(std::vector<PostureSample> samples, QDate day, const QTimeZone& zone) {
    std::erase_if(samples, [&](const PostureSample& s) { return stored::localDate(s.timestamp, zone) != day; });
    return samples;
}

DaySummary emptyDay(const QDateTime& start) {
    DaySummary summary;
    summary.date = start;
    return summary;
}

DaySummary summariseDay(StorageServiceProtocol& storage, const QDateTime& date, const QDateTime& now,
                        const QTimeZone& zone) {
    const CalendarDay day = calendarDay(date, zone);
    DaySummary summary = emptyDay(day.start);

    if (day.day == stored::localDate(now, zone)) {
        const std::vector<PostureSample> samples = samplesOfDay(storage.todaySamples(), day.day, zone);
        const std::vector<ReminderEvent> events = storage.reminderEvents(day.start, day.end);
        // The reminder count is set before the empty check, so a day with reminders but no samples
        // still reports them.
        summary.reminderCount = static_cast<std::int64_t>(events.size());
        if (samples.empty()) return summary;
        const SampleFigures figures = figuresOfSamples(samples);
        summary.avgPostureStrain = figures.avgPostureStrain;
        summary.avgNeckLoadLbs = figures.avgNeckLoadLbs;
        summary.totalActiveMinutes = distinctMinutes(samples, day.start);
        summary.dominantSeverity = figures.dominantSeverity;
        summary.dominantStrainMetric = figures.dominantStrainMetric;
        return summary;
    }

    const std::vector<HourlyAggregate> hours = storage.hourlyAggregates(day.start, day.end);
    if (hours.empty()) return summary;
    double neckLoadSum = 0;
    SeverityCounts severities;
    AggregateMetricAccumulator metrics;
    for (const HourlyAggregate& hour : hours) {
        metrics.addAggregate(hour);
        // Neck load is weighted by each hour's sample count. An hour of 10 samples at 20 lbs and
        // one of 30 samples at 10 lbs give (200 + 300) / 40 = 12.5 lbs.
        neckLoadSum += hour.avgNeckLoadLbs * static_cast<double>(hour.sampleCount);
        // An hour without samples still puts its severity on the list.
        severities[hour.dominantSeverity] += hour.sampleCount;
    }
    summary.totalActiveMinutes = metrics.activeMinutes;
    summary.reminderCount = metrics.reminderCount;
    // The averages stay at zero when the rows hold no samples, which avoids a division by zero.
    if (metrics.sampleCount > 0) {
        summary.avgPostureStrain = metrics.strainSum / static_cast<double>(metrics.sampleCount);
        summary.avgNeckLoadLbs = neckLoadSum / static_cast<double>(metrics.sampleCount);
    }
    summary.dominantSeverity = hourly::mostFrequentSeverity(severities).value_or(SeverityLevel::green);
    summary.dominantStrainMetric = metrics.dominantStrainMetric();
    return summary;
}

// Bucket i covers [start + i h, start + (i + 1) h); -1 when the instant lies
// in none of the 24.
int bucketIndex(const QDateTime& instant, const QDateTime& dayStart) {
    // Example: an instant 90 minutes after dayStart gives index 1. One 1 ms before dayStart gives
    // -1 and is skipped.
    const qint64 index = floorDiv(instant.toMSecsSinceEpoch() - dayStart.toMSecsSinceEpoch(), kMsPerHour);
    return index >= 0 && index < kBucketsPerDay ? static_cast<int>(index) : -1;
}

std::vector<IntradayBucket> bucketsOfDay(StorageServiceProtocol& storage, const QDateTime& date,
                                         const QDateTime& now, const QTimeZone& zone) {
    const CalendarDay day = calendarDay(date, zone);
    std::vector<IntradayBucket> buckets(kBucketsPerDay);
    // Bucket starts are elapsed hours from the day's start, not wall-clock hours. On a 23-hour day
    // the last bucket therefore starts at the next day's midnight.
    for (int i = 0; i < kBucketsPerDay; ++i) buckets[i].bucketStart = day.start.addMSecs(i * kMsPerHour);

    if (day.day == stored::localDate(now, zone)) {
        const std::vector<PostureSample> samples = samplesOfDay(storage.todaySamples(), day.day, zone);
        const std::vector<ReminderEvent> events = storage.reminderEvents(day.start, day.end);
        std::array<std::vector<PostureSample>, kBucketsPerDay> samplesPerHour;
        for (const PostureSample& sample : samples) {
            // Today's buckets follow elapsed hours from the day's start, while the past-day branch
            // below places rows by local wall-clock hour.
            if (const int i = bucketIndex(sample.timestamp, day.start); i >= 0) samplesPerHour[i].push_back(sample);
        }
        for (const ReminderEvent& event : events) {
            if (const int i = bucketIndex(event.timestamp, day.start); i >= 0) ++buckets[i].reminderCount;
        }
        for (int i = 0; i < kBucketsPerDay; ++i) {
            const std::vector<PostureSample>& hourSamples = samplesPerHour[i];
            // Empty hours keep their default figures but still carry the reminder count set above.
            if (hourSamples.empty()) continue;
            const SampleFigures figures = figuresOfSamples(hourSamples);
            IntradayBucket& bucket = buckets[i];
            bucket.avgPostureStrain = figures.avgPostureStrain;
            bucket.avgNeckLoadLbs = figures.avgNeckLoadLbs;
            bucket.sampleCount = static_cast<std::int64_t>(hourSamples.size());
            bucket.dominantSeverity = figures.dominantSeverity;
            bucket.dominantStrainMetric = figures.dominantStrainMetric;
        }
        return buckets;
    }

    // A past day's bucket i shows the row of local hour i, also on days of 23
    // or 25 hours; the first row of an hour wins.
    std::array<bool, kBucketsPerDay> taken{};
    for (const HourlyAggregate& hour : storage.hourlyAggregates(day.start, day.end)) {
        const QDateTime local = hour.hourBucket.toTimeZone(zone);
        // Rows whose local date falls on another day are dropped. The bucket index is the local
        // clock hour, so on a 23-hour day the skipped hour's bucket stays empty.
        if (local.date() != day.day) continue;
        const int i = local.time().hour();
        if (taken[i]) continue;
        taken[i] = true;
        IntradayBucket& bucket = buckets[i];
        bucket.avgPostureStrain = hour.avgPostureStrain;
        bucket.avgNeckLoadLbs = hour.avgNeckLoadLbs;
        bucket.sampleCount = hour.sampleCount;
        bucket.reminderCount = hour.reminderCount;
        // A row without samples leaves the bucket's severity and metric at their defaults instead
        // of copying the row's values.
        if (hour.sampleCount >= 1) {
            bucket.dominantSeverity = hour.dominantSeverity;
            bucket.dominantStrainMetric = hour.dominantStrainMetric;
        }
    }
    return buckets;
}

// Maps instants to the first instant of their calendar month. Rows come in
// ascending order, so the last month's bounds answer most look-ups without a
// time-zone conversion.
class MonthKeys {
public:
    explicit MonthKeys(QTimeZone zone) : zone_(std::move(zone)) {}

    QDateTime keyOf(const QDateTime& instant) {
        // Cache hit: the instant lies inside the last month computed. Example: rows of March 3 and
        // March 20 share one conversion, and an April row recomputes both bounds.
        if (start_.isValid() && start_ <= instant && instant < end_) return start_;
        const QDate day = stored::localDate(instant, zone_);
        const QDate first(day.year(), day.month(), 1);
        start_ = stored::startOfDay(first, zone_);
        // The month's end is the zone's start of the next month's first day, so month lengths and
        // clock changes come from the calendar rather than a fixed span.
        end_ = stored::startOfDay(first.addMonths(1), zone_);
        return start_;
    }

private:
    QTimeZone zone_;
    QDateTime start_;
    QDateTime end_;
};

using MonthAccumulators = std::map<qint64, AggregateMetricAccumulator>;

// Fills only the month key, the strain mean, minutes, reminders and the dominant metric. An
// accumulator without samples gives a strain of zero.
MonthSummary monthSummary(const QDateTime& key, const AggregateMetricAccumulator& a) {
    MonthSummary summary;
    summary.month = key;
    summary.avgPostureStrain = a.sampleCount >= 1 ? a.strainSum / static_cast<double>(a.sampleCount) : 0;
    summary.totalActiveMinutes = a.activeMinutes;
    summary.reminderCount = a.reminderCount;
    summary.dominantStrainMetric = a.dominantStrainMetric();
    return summary;
}

QDateTime utcFromMs(qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); }

}  // namespace

// ---- HistoryServiceProtocol -----------------------------------------------

std::vector<DaySummary> HistoryServiceProtocol::daySummaries(const QDateTime&, const QDateTime&) const {
    // These base defaults throw std::logic_error. HistoryService overrides all three; any other
    // implementation answers these queries only if it overrides them too.
    throw std::logic_error("daySummaries is not answered by this history service");
}

std::vector<MonthSummary> HistoryServiceProtocol::yearMonthSummaries(const QDateTime&) const {
    throw std::logic_error("yearMonthSummaries is not answered by this history service");
}

PeriodHistoryStats HistoryServiceProtocol::periodStats(const QDateTime&, const QDateTime&) const {
    throw std::logic_error("periodStats is not answered by this history service");
}

// ---- AggregateMetricAccumulator --------------------------------------------

void AggregateMetricAccumulator::addSamples(const std::vector<PostureSample>& samples) {
    // Strains are summed as integers within the call and added to the double total once at the
    // end.
    std::int64_t strains = 0;
    for (const PostureSample& sample : samples) {
        strains += sample.postureStrain;
        forwardHeadSum += sample.forwardHeadScore;
        bodyLeanSum += sample.bodyLeanScore;
        shoulderHunchSum += sample.shoulderRoundingScore;
        headTiltSum += sample.neckAngleScore;
    }
    // Samples change only the sample count and the sums. Active minutes and reminders must be
    // added by the caller, as yearMonthSummaries does.
    sampleCount += static_cast<std::int64_t>(samples.size());
    strainSum += static_cast<double>(strains);
}

void AggregateMetricAccumulator::addAggregate(const HourlyAggregate& hour) {
    // Each average is multiplied back by its sample count, so hours of different sizes combine
    // correctly. An average of 2.0 over 10 samples adds 20.
    const auto weight = static_cast<double>(hour.sampleCount);
    sampleCount += hour.sampleCount;
    activeMinutes += hour.activeMinutes;
    reminderCount += hour.reminderCount;
    strainSum += hour.avgPostureStrain * weight;
    forwardHeadSum += hour.avgForwardHeadScore * weight;
    bodyLeanSum += hour.avgBodyLeanScore * weight;
    shoulderHunchSum += hour.avgShoulderRoundingScore * weight;
    headTiltSum += hour.avgNeckAngleScore * weight;
}

StrainMetricType AggregateMetricAccumulator::dominantStrainMetric() const {
    // Only a strictly larger sum replaces the current metric, so ties keep the earlier one in the
    // order forward head, body lean, shoulder hunch, head tilt. When all sums are zero the result
    // is forwardHeadLean.
    StrainMetricType metric = StrainMetricType::forwardHeadLean;
    double largest = forwardHeadSum;
    const std::pair<StrainMetricType, double> later[] = {{StrainMetricType::bodyLean, bodyLeanSum},
                                                         {StrainMetricType::shoulderHunch, shoulderHunchSum},
                                                         {StrainMetricType::headTilt, headTiltSum}};
    for (const auto& [candidate, sum] : later) {
        if (sum > largest) {
            metric = candidate;
            largest = sum;
        }
    }
    return metric;
}

// ---- HistoryService ---------------------------------------------------------

HistoryService::HistoryService(std::shared_ptr<StorageServiceProtocol> storage, std::shared_ptr<const Clock> clock)
    : storage(std::move(storage)), clock(std::move(clock)) {}

DaySummary HistoryService::daySummary(const QDateTime& date) const {
    return summariseDay(*storage, date, clock->now(), stored::currentTimeZone());
}

std::vector<IntradayBucket> HistoryService::intradayBuckets(const QDateTime& date) const {
    return bucketsOfDay(*storage, date, clock->now(), stored::currentTimeZone());
}

std::vector<DaySummary> HistoryService::lastSevenDaySummaries() const { return lastDaySummaries(7); }

std::vector<DaySummary> HistoryService::lastThirtyDaySummaries() const { return lastDaySummaries(30); }

std::vector<DaySummary> HistoryService::lastDaySummaries(int days) const {
    std::vector<DaySummary> summaries;
    // The list runs oldest first. With 7, back goes from 6 down to 0, giving six days ago through
    // today.
    for (int back = days - 1; back >= 0; --back) {
        const QDateTime now = clock->now();
        const QTimeZone zone = stored::currentTimeZone();
        const QDate day = stored::localDate(now, zone).addDays(-back);
        // A date outside QDate's valid range is skipped rather than summarised.
        if (!day.isValid()) continue;
        summaries.push_back(summariseDay(*storage, stored::startOfDay(day, zone), now, zone));
    }
    return summaries;
}

std::vector<DaySummary> HistoryService::daySummaries(const QDateTime& from, const QDateTime& to) const {
    const QTimeZone zone = stored::currentTimeZone();
    const QDate first = stored::localDate(from, zone);
    const QDate last = stored::localDate(to, zone);
    std::vector<DaySummary> summaries;
    if (!first.isValid() || !last.isValid()) return summaries;
    // Both local dates are included. From 10:00 on the 1st to 09:00 on the 3rd gives three
    // summaries.
    for (QDate day = first; day.isValid() && day <= last; day = day.addDays(1)) {
        summaries.push_back(summariseDay(*storage, stored::startOfDay(day, zone), clock->now(), zone));
    }
    return summaries;
}

std::vector<MonthSummary> HistoryService::lastTwelveMonthSummaries() const {
    const QDateTime now = clock->now();
    const QTimeZone zone = stored::currentTimeZone();
    // The window starts on the same day twelve months back, so up to 13 calendar months can
    // appear, the first of them partial. Unlike the year view, today's hours here come only from
    // stored aggregates.
    const QDate firstDay = stored::localDate(now, zone).addMonths(-12);
    if (!firstDay.isValid()) return {};

    MonthKeys keys(zone);
    MonthAccumulators months;
    for (const HourlyAggregate& hour : storage->hourlyAggregates(stored::startOfDay(firstDay, zone), now)) {
        // Keys are the month start in ms since the epoch, so the std::map keeps months in
        // ascending order. Months without rows get no entry.
        months[keys.keyOf(hour.hourBucket).toMSecsSinceEpoch()].addAggregate(hour);
    }
    std::vector<MonthSummary> summaries;
    summaries.reserve(months.size());
    for (const auto& [key, accumulator] : months) summaries.push_back(monthSummary(utcFromMs(key), accumulator));
    return summaries;
}

std::vector<MonthSummary> HistoryService::yearMonthSummaries(const QDateTime& date) const {
    const QDateTime now = clock->now();
    const QTimeZone zone = stored::currentTimeZone();
    const int year = stored::localDate(date, zone).year();
    const QDate firstDay(year, 1, 1);
    if (!firstDay.isValid()) return {};
    const QDateTime yearStart = stored::startOfDay(firstDay, zone);
    const QDateTime yearEnd = stored::startOfDay(firstDay.addYears(1), zone);
    const QDateTime todayStart = stored::startOfDay(now, zone);

    MonthKeys keys(zone);
    MonthAccumulators months;
    // Today's hours come from its samples below, never from its aggregates.
    const QDateTime rangeEnd = std::min(todayStart, yearEnd);
    // When the chosen year starts after today, rangeEnd is not past yearStart and no aggregates
    // are read.
    if (rangeEnd > yearStart) {
        for (const HourlyAggregate& hour : storage->hourlyAggregates(yearStart, rangeEnd)) {
            months[keys.keyOf(hour.hourBucket).toMSecsSinceEpoch()].addAggregate(hour);
        }
    }
    // Today's samples count only when today's start lies inside the chosen year.
    if (isWithin(todayStart, yearStart, yearEnd)) {
        const std::vector<PostureSample> samples = storage->todaySamples();
        if (!samples.empty()) {
            AggregateMetricAccumulator& month = months[keys.keyOf(todayStart).toMSecsSinceEpoch()];
            month.addSamples(samples);
            // Active minutes and reminders for today are added here because addSamples leaves
            // those totals untouched.
            month.activeMinutes += distinctMinutes(samples, todayStart);
            month.reminderCount += static_cast<std::int64_t>(
                storage->reminderEvents(todayStart, stored::startOfNextDay(todayStart, zone)).size());
        }
    }

    std::vector<MonthSummary> summaries;
    summaries.reserve(12);
    // Produces one entry per valid month from January to December. Months without data get a
    // zeroed accumulator.
    for (int m = 0; m < 12; ++m) {
        const QDate monthDay = firstDay.addMonths(m);
        if (!monthDay.isValid()) continue;
        const QDateTime key = stored::startOfDay(monthDay, zone);
        const auto found = months.find(key.toMSecsSinceEpoch());
        summaries.push_back(monthSummary(key, found != months.end() ? found->second : AggregateMetricAccumulator{}));
    }
    return summaries;
}

PeriodHistoryStats HistoryService::periodStats(const QDateTime& first, const QDateTime& second) const {
    // The bounds may come in either order.
    const QDateTime start = std::min(first, second);
    const QDateTime end = std::max(first, second);
    const QDateTime now = clock->now();
    const QTimeZone zone = stored::currentTimeZone();
    const QDateTime todayStart = stored::startOfDay(now, zone);

    AggregateMetricAccumulator accumulator;
    std::unordered_map<SeverityLevel, std::int64_t> minutes;

    if (start < todayStart) {
        for (const HourlyAggregate& hour : storage->hourlyAggregates(start, std::min(todayStart, end))) {
            accumulator.addAggregate(hour);
            // Each past hour gives all of its active minutes to its single dominant severity.
            minutes[hour.dominantSeverity] += hour.activeMinutes;
        }
    }
    if (end >= todayStart) {
        std::vector<PostureSample> samples = storage->todaySamples();
        // Only today's samples inside [start, end) feed the strain average.
        std::erase_if(samples, [&](const PostureSample& s) { return !isWithin(s.timestamp, start, end); });
        if (!samples.empty()) accumulator.addSamples(samples);
        // Today's share of the bands is counted in whole hours, each by its
        // most frequent severity.
        for (const IntradayBucket& bucket : bucketsOfDay(*storage, now, now, zone)) {
            // A whole bucket counts when its start lies in [start, end), even if end falls partway
            // through that hour.
            if (!isWithin(bucket.bucketStart, start, end)) continue;
            // dominantSeverity is optional here. Empty hours add nothing to the bands.
            if (bucket.sampleCount >= 1 && bucket.dominantSeverity) {
                minutes[*bucket.dominantSeverity] += bucket.bucketMinutes;
            }
        }
    }

    PeriodHistoryStats stats;
    if (accumulator.sampleCount >= 1) {
        stats.avgPostureStrain = accumulator.strainSum / static_cast<double>(accumulator.sampleCount);
    }
    // Looking up a severity with no minutes inserts a zero entry.
    const std::int64_t low = minutes[SeverityLevel::green];
    const std::int64_t moderate = minutes[SeverityLevel::yellow];
    const std::int64_t high = minutes[SeverityLevel::red];
    const std::int64_t total = low + moderate + high;
    // Example: 30 green, 10 yellow and 0 red minutes give 75, 25 and 0 percent. With no minutes at
    // all, the percentages keep their defaults.
    if (total >= 1) {
        const auto share = [total](std::int64_t part) {
            return static_cast<double>(part) / static_cast<double>(total) * 100.0;
        };
        stats.lowPercent = share(low);
        stats.moderatePercent = share(moderate);
        stats.highPercent = share(high);
    }
    stats.dominantStrainMetric = accumulator.dominantStrainMetric();
    return stats;
}

}  // namespace alignetta
