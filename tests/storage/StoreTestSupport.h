#pragma once

#include "model/HourlyAggregate.h"
#include "model/PostureSample.h"
#include "model/RecordPersistence.h"
#include "model/ReminderEvent.h"
#include "platform/Database.h"
#include "platform/Scheduler.h"
#include "platform/StoredForms.h"
#include "storage/HourSeverityMemo.h"
#include "support/TemporaryDirectory.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <memory>
#include <vector>

namespace alignetta::test {

inline QDateTime utc(int year, int month, int day, int hour, int minute = 0, int second = 0, int ms = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, ms), Qt::UTC);
}

// The start of an hour on the local clock (the zone the tests run in), in
// UTC: hourly rows begin there, and in zones like Asia/Kolkata (+5:30) that
// is not a whole UTC hour.
inline QDateTime localHour(int year, int month, int day, int hour) {
    return QDateTime(QDate(year, month, day), QTime(hour, 0), Qt::LocalTime).toUTC();
}

// The identifier of the zone the tests run in, as the store records it.
inline QString localZoneID() { return QString::fromUtf8(stored::currentTimeZone().id()); }

// A fully migrated database in a fresh folder, with a clock the test moves.
class StoreFixture {
public:
    StoreFixture();

    DatabaseQueue& queue() { return *queue_; }
    ManualScheduler& clock() { return *clock_; }
    std::shared_ptr<ManualScheduler> sharedClock() { return clock_; }

    std::vector<HourlyAggregate> aggregates();  // every row, by hour then device
    std::vector<HourlyAggregateDeletionTombstone> tombstones();
    std::vector<PostureSample> samples();  // every row, by timestamp
    std::vector<ReminderEvent> reminderEvents();

    template <typename Record>
    void insert(const Record& record) {
        queue_->write([&](Database& db) { insertRecord(db, record); });
    }

    // Writes a batch as the store does (samples, then the rebuild of their
    // hours) in one transaction, with the fixture's clock.
    void writeSamples(const std::vector<PostureSample>& samples, const QString& scope, const QString& device,
                      hourly::HourSeverityMemo* memo = nullptr);

private:
    TemporaryDirectory dir_;
    std::unique_ptr<DatabaseQueue> queue_;
    std::shared_ptr<ManualScheduler> clock_;
};

// A sample of `session` (a fixed one unless given) with the strain's severity.
PostureSample sampleAt(const QDateTime& time, std::int64_t strain = 20, const QString& scope = QString(),
                       QUuid session = QUuid());
PostureSample sampleAt(const QDateTime& time, std::int64_t strain, SeverityLevel severity,
                       QUuid session = QUuid());

ReminderEvent reminderAt(const QDateTime& time, const QString& scope);

// A stored-shape aggregate row with plausible contents.
HourlyAggregate aggregateRow(const QString& scope, const QString& device, const QDateTime& hour,
                             const QDateTime& sourceUpdatedAt, std::optional<QDateTime> lastSyncedAt = std::nullopt);
HourlyAggregateDeletionTombstone tombstoneRow(const QString& scope, const QString& device, const QDateTime& hour,
                                              const QDateTime& sourceUpdatedAt,
                                              std::optional<QDateTime> lastSyncedAt = std::nullopt);

inline const QUuid kSession{QStringLiteral("{6b1c3c7e-3b0a-4f7e-9a59-5d8f2c1e0a01}")};

}  // namespace alignetta::test
