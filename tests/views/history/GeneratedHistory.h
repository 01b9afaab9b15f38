#pragma once

// A real store in a temporary folder holding a year of generated history:
// eight working hours a day (9:00 to 16:59 local time) from 1 December 2025
// through the day before "today", which the clock fixes at 15 December 2026,
// 12:30 in the system's zone (so today is the same date in every zone). Every tenth day of the year has no data. Each hour's strain
// follows a formula the tests repeat to know what the pages must show.
// Shared by the history view tests and the year-page benchmark.

#include "model/HourlyAggregate.h"
#include "platform/Scheduler.h"
#include "platform/StoredForms.h"
#include "platform/UserDefaults.h"
#include "storage/HistoryService.h"
#include "storage/StorageService.h"
#include "support/TemporaryDirectory.h"

#include <QDate>
#include <QDateTime>
#include <QTimeZone>

#include <memory>
#include <vector>

namespace alignetta::test {

class GeneratedHistory {
public:
    static constexpr int kFirstHour = 9;
    static constexpr int kHoursPerDay = 8;
    static constexpr int kSamplesPerHour = 120;

    static QDateTime now() {
        return QDateTime(QDate(2026, 12, 15), QTime(12, 30), stored::currentTimeZone()).toUTC();
    }
    static QDate firstDay() { return QDate(2025, 12, 1); }

    static bool hasData(QDate day) { return day >= firstDay() && day < today() && day.dayOfYear() % 10 != 0; }
    // 10 to 80, so every band occurs.
    static int strainAt(QDate day, int hour) { return 10 + (day.dayOfYear() * 13 + hour * 7) % 71; }

    // Today in the system's zone, which the store and the service use.
    static QDate today() { return stored::localDate(now()); }

    // The mean strain of a day with data (all hours weigh the same).
    static double dayAverage(QDate day) {
        double sum = 0;
        for (int hour = kFirstHour; hour < kFirstHour + kHoursPerDay; ++hour) sum += strainAt(day, hour);
        return sum / kHoursPerDay;
    }

    GeneratedHistory() {
        std::vector<HourlyAggregate> rows;
        const QString scope = store->currentHistoryScopeID();
        const QString device = store->deviceID();
        const QTimeZone zone = stored::currentTimeZone();
        for (QDate day = firstDay(); day < today(); day = day.addDays(1)) {
            if (!hasData(day)) continue;
            for (int hour = kFirstHour; hour < kFirstHour + kHoursPerDay; ++hour) {
                rows.push_back(row(scope, device, QDateTime(day, QTime(hour, 0), zone), strainAt(day, hour)));
            }
        }
        store->applyRemoteHourlyAggregates(rows);
        rowCount = rows.size();
    }

    TemporaryDirectory dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    std::shared_ptr<StorageService> store =
        std::make_shared<StorageService>(dir.filePath(QStringLiteral("posture.db")), defaults);
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>(now());
    std::shared_ptr<HistoryService> history = std::make_shared<HistoryService>(store, clock);
    std::size_t rowCount = 0;

private:
    static HourlyAggregate row(const QString& scope, const QString& device, const QDateTime& hour, int strain) {
        HourlyAggregate row;
        row.id = QUuid::createUuid();
        row.accountScopeID = scope;
        row.sourceDeviceID = device;
        row.hourBucket = hour.toUTC();
        row.bucketTimeZoneID = QString::fromUtf8(stored::currentTimeZone().id());
        row.avgPostureStrain = strain;
        row.avgForwardHeadScore = 30;
        row.avgBodyLeanScore = 10;
        row.avgShoulderRoundingScore = 20;
        row.avgNeckAngleScore = 5;
        row.avgNeckLoadLbs = 25;
        row.sampleCount = kSamplesPerHour;
        row.sessionCount = 1;
        row.activeMinutes = 60;
        const SeverityLevel band = SeverityLevel::forAverageStrain(strain);
        row.lowStrainMinutes = band == SeverityLevel::green ? 60 : 0;
        row.moderateStrainMinutes = band == SeverityLevel::yellow ? 60 : 0;
        row.highStrainMinutes = band == SeverityLevel::red ? 60 : 0;
        row.dominantSeverity = band;
        row.dominantStrainMetric = StrainMetricType::forwardHeadLean;
        row.reminderCount = 0;
        row.sourceUpdatedAt = hour.toUTC().addSecs(3600);
        return row;
    }
};

}  // namespace alignetta::test
