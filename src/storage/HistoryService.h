#pragma once

#include "model/Enumerations.h"
#include "model/HourlyAggregate.h"
#include "model/PostureSample.h"
#include "platform/Scheduler.h"
#include "storage/StorageServiceProtocol.h"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace alignetta {

// One calendar day of history.
struct DaySummary {
    QDateTime date;  // the day's first instant
    double avgPostureStrain = 0;
    double avgNeckLoadLbs = 0;
    std::int64_t totalActiveMinutes = 0;
    std::int64_t reminderCount = 0;
    SeverityLevel dominantSeverity = SeverityLevel::green;
    StrainMetricType dominantStrainMetric = StrainMetricType::forwardHeadLean;

    friend bool operator==(const DaySummary&, const DaySummary&) = default;
};

// One hour of a day chart. Severity and metric are absent for an hour
// without samples.
struct IntradayBucket {
    QDateTime bucketStart;
    std::int64_t bucketMinutes = 60;
    double avgPostureStrain = 0;
    double avgNeckLoadLbs = 0;
    std::int64_t sampleCount = 0;
    std::optional<SeverityLevel> dominantSeverity;
    std::int64_t reminderCount = 0;
    std::optional<StrainMetricType> dominantStrainMetric;

    friend bool operator==(const IntradayBucket&, const IntradayBucket&) = default;
};

// One calendar month of history.
struct MonthSummary {
    QDateTime month;  // the month's first instant
    double avgPostureStrain = 0;
    std::int64_t totalActiveMinutes = 0;
    std::int64_t reminderCount = 0;
    StrainMetricType dominantStrainMetric = StrainMetricType::forwardHeadLean;

    friend bool operator==(const MonthSummary&, const MonthSummary&) = default;
};

// The statistics block under every history chart. A default value is the
// empty one the pages show without data or after a failure.
struct PeriodHistoryStats {
    double avgPostureStrain = 0;
    double lowPercent = 0;
    double moderatePercent = 0;
    double highPercent = 0;
    StrainMetricType dominantStrainMetric = StrainMetricType::forwardHeadLean;

    friend bool operator==(const PeriodHistoryStats&, const PeriodHistoryStats&) = default;
};

// Running sums over samples and hours. An hour counts with the weight of its
// sample count, so an hour without samples adds nothing to the sums.
struct AggregateMetricAccumulator {
    double strainSum = 0;
    std::int64_t sampleCount = 0;
    std::int64_t activeMinutes = 0;
    std::int64_t reminderCount = 0;
    double forwardHeadSum = 0;
    double bodyLeanSum = 0;
    double shoulderHunchSum = 0;  // shoulderRoundingScore
    double headTiltSum = 0;       // neckAngleScore

    // Counts samples and their scores; minutes and reminders stay unchanged.
    void addSamples(const std::vector<PostureSample>& samples);
    void addAggregate(const HourlyAggregate& hour);
    // The largest sum, ties to the earlier of forward head, body lean,
    // shoulder hunch, head tilt; forwardHeadLean when all are zero.
    StrainMetricType dominantStrainMetric() const;

    friend bool operator==(const AggregateMetricAccumulator&, const AggregateMetricAccumulator&) = default;
};

// Day, hour, month and period figures for the popover and the history pages.
// Each call throws the store's error when one of its reads fails.
class HistoryServiceProtocol {
public:
    virtual ~HistoryServiceProtocol() = default;

    virtual DaySummary daySummary(const QDateTime& date) const = 0;
    // Always 24 buckets of one absolute hour from the day's start.
    virtual std::vector<IntradayBucket> intradayBuckets(const QDateTime& date) const = 0;
    // Oldest first, ending with today.
    virtual std::vector<DaySummary> lastSevenDaySummaries() const = 0;
    virtual std::vector<DaySummary> lastThirtyDaySummaries() const = 0;
    // Months with stored hours since this day twelve months ago, ascending.
    virtual std::vector<MonthSummary> lastTwelveMonthSummaries() const = 0;
    // The period queries of the history pages. An implementation that does
    // not answer them (a test's fake) throws, which the pages show as an empty period.
    // One summary per calendar day from the day of `from` through the day of
    // `to`; empty when `to` lies on an earlier day.
    virtual std::vector<DaySummary> daySummaries(const QDateTime& from, const QDateTime& to) const;
    // January to December of the year that holds the date; months without
    // data are zero.
    virtual std::vector<MonthSummary> yearMonthSummaries(const QDateTime& date) const;
    // The half-open period between the two dates, in either order.
    virtual PeriodHistoryStats periodStats(const QDateTime& first, const QDateTime& second) const;
};

// Reads the store afresh on every call and keeps nothing, so it may be called
// from any thread. Today is answered from the raw samples and reminder
// events, every other day from the hourly aggregates. Calendar arithmetic
// follows the system time zone at the time of each call.
class HistoryService final : public HistoryServiceProtocol {
public:
    // `clock` says which day is today; tests pass their own.
    explicit HistoryService(std::shared_ptr<StorageServiceProtocol> storage,
                            std::shared_ptr<const Clock> clock = SystemClock::shared());

    DaySummary daySummary(const QDateTime& date) const override;
    std::vector<IntradayBucket> intradayBuckets(const QDateTime& date) const override;
    std::vector<DaySummary> lastSevenDaySummaries() const override;
    std::vector<DaySummary> lastThirtyDaySummaries() const override;
    std::vector<MonthSummary> lastTwelveMonthSummaries() const override;
    std::vector<DaySummary> daySummaries(const QDateTime& from, const QDateTime& to) const override;
    std::vector<MonthSummary> yearMonthSummaries(const QDateTime& date) const override;
    PeriodHistoryStats periodStats(const QDateTime& first, const QDateTime& second) const override;

private:
    std::vector<DaySummary> lastDaySummaries(int days) const;

    std::shared_ptr<StorageServiceProtocol> storage;
    std::shared_ptr<const Clock> clock;
};

}  // namespace alignetta
