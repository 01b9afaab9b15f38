// The store's history work at the sizes a long-running installation meets.
#include "platform/Database.h"
#include "platform/StoredForms.h"
#include "platform/TimeOrderedUuid.h"
#include "platform/UserDefaults.h"
#include "storage/StorageService.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace alignetta;

namespace {

// A fixed device ID, written into the defaults and passed as the device to the aggregate rebuild
// and the hourly rows, so both use the same value.
const QString kDevice = QStringLiteral("0b5b1d9e-2f3c-4f7a-9a0e-6c1d2e3f4a5b");

// The store with access to its database, to fill it quickly.
class BenchStore : public StorageService {
public:
    // Exposes the protected database() so the benchmarks can insert rows directly instead of going
    // through the store's own writes.
    BenchStore(const QString& path, UserDefaults& defaults) : StorageService(path, defaults) {}
    using StorageService::database;
};

std::unique_ptr<UserDefaults> benchDefaults(const QTemporaryDir& dir) {
    auto defaults = std::make_unique<UserDefaults>(dir.filePath("defaults.ini"));
    defaults->setString(QStringLiteral("Alignetta.DeviceID"), kDevice);
    return defaults;
}

// The metric values cycle with i under different moduli, so rows differ without randomness;
// severity follows from the strain.
PostureSample sampleAt(const QDateTime& time, int i, const QUuid& session) {
    PostureSample sample;
    sample.id = timeOrderedUuid(time);  // as the analysis makes them
    sample.sessionId = session;
    sample.timestamp = time;
    sample.postureStrain = (i * 7) % 90;
    sample.forwardHeadScore = (i * 3) % 60;
    sample.bodyLeanScore = (i * 5) % 40;
    sample.shoulderRoundingScore = (i * 11) % 30;
    sample.neckAngleScore = (i * 13) % 50;
    sample.estimatedNeckLoadLbs = 10 + (i % 30);
    sample.severity = SeverityLevel::forStrain(sample.postureStrain);
    sample.landmarkConfidence = 0.9;
    return sample;
}

// Samples at 2 per second over `hours` hours from `start`, straight into the
// table; the hours' aggregates are rebuilt once at the end.
void fillSamples(BenchStore& store, const QDateTime& start, int hours) {
    const QUuid session = QUuid::createUuid();
    const QString scope = store.currentHistoryScopeID();
    // All inserts run in one write; `touched` keeps each distinct hour start, so 8 hours from an
    // hour boundary give 57,600 samples but only 8 hours to rebuild.
    store.database().write([&](Database& db) {
        std::set<QDateTime> touched;
        // 7,200 samples per hour: 2 per second times 3,600 seconds, placed at 500 ms steps.
        for (int i = 0; i < hours * 7200; ++i) {
            const PostureSample s = sampleAt(start.addMSecs(qint64(i) * 500), i, session);
            db.execute(QStringLiteral("INSERT INTO posture_samples (id, sessionId, timestamp, accountScopeID, "
                                      "postureStrain, forwardHeadScore, bodyLeanScore, shoulderRoundingScore, "
                                      "neckAngleScore, estimatedNeckLoadLbs, severity, landmarkConfidence) VALUES "
                                      "(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                       {s.id, s.sessionId, s.timestamp, scope, s.postureStrain, s.forwardHeadScore, s.bodyLeanScore,
                        s.shoulderRoundingScore, s.neckAngleScore, s.estimatedNeckLoadLbs, s.severity.rawValue(),
                        s.landmarkConfidence});
            touched.insert(stored::hourStart(s.timestamp));
        }
        StorageService::rebuildHourlyAggregates(db, scope, kDevice, touched);
    });
}

// One 50-sample batch (25 s of samples) with the rebuild of its hour, into a
// day that already holds 8 hours at 2 samples per second; the batches go
// round the 8 hours, so each hour grows from 7,200 samples on.
void BM_WriteBatchWithHourlyRebuild(benchmark::State& state) {
    QTemporaryDir dir;
    auto defaults = benchDefaults(dir);
    BenchStore store(dir.filePath("posture.db"), *defaults);
    // 08:00 UTC of today; the 8 filled hours run to 16:00.
    const QDateTime day = stored::startOfDay(QDateTime::currentDateTimeUtc()).addSecs(8 * 3600);
    fillSamples(store, day, 8);
    const QUuid session = QUuid::createUuid();
    int n = 0;
    for (auto _ : state) {
        // Building the batch is kept out of the timing; only insertSamples is measured.
        state.PauseTiming();
        std::vector<PostureSample> batch;
        // Batch n lands in hour n % 8, (n / 8) * 25 s into it, plus 250 ms so its samples fall
        // between the filled ones at whole 500 ms steps: n = 9 starts at 09:00:25.250, and
        // consecutive batches of one hour abut.
        const QDateTime base = day.addSecs(3600 * (n % 8)).addMSecs(250 + qint64(n / 8) * 25'000);
        for (int i = 0; i < 50; ++i) batch.push_back(sampleAt(base.addMSecs(i * 500), i, session));
        ++n;
        state.ResumeTiming();
        store.insertSamples(batch);
    }
}
// 400 iterations give each of the 8 hours 50 batches, 2,500 more samples each; 5 repetitions,
// reporting only their aggregates.
BENCHMARK(BM_WriteBatchWithHourlyRebuild)
    ->Iterations(400)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// 30 days at 2 samples per second for 8 hours a day: 1,728,000 samples.
void BM_Compact30Days(benchmark::State& state) {
    QTemporaryDir dir;
    auto defaults = benchDefaults(dir);
    const QString source = dir.filePath("filled.db");
    const QDateTime today = stored::startOfDay(QDateTime::currentDateTimeUtc());
    {
        // The filling store is destroyed at the closing brace, before its file is copied.
        BenchStore store(source, *defaults);
        // Thirty days oldest first, each with 8 hours from 09:00.
        for (int day = 30; day >= 1; --day) fillSamples(store, today.addDays(-day).addSecs(9 * 3600), 8);
    }
    const QString working = dir.filePath("posture.db");
    for (auto _ : state) {
        state.PauseTiming();
        // Removes the working database and its -wal and -shm files, because QFile::copy does not
        // overwrite an existing file and each iteration must start from the filled copy.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")})
            QFile::remove(working + suffix);
        QFile::copy(source, working);
        auto store = std::make_unique<BenchStore>(working, *defaults);
        state.ResumeTiming();
        // Only compaction is timed; opening the copy and destroying the store are paused out.
        store->compact(today);
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    // 30 days × 8 hours × 7,200 samples = 1,728,000.
    state.counters["samples"] = 30.0 * 8 * 7200;
}
BENCHMARK(BM_Compact30Days)->Iterations(3)->Unit(benchmark::kMillisecond);

// A year of hours, as the year page reads it.
void BM_HourlyAggregatesOfAYear(benchmark::State& state) {
    QTemporaryDir dir;
    auto defaults = benchDefaults(dir);
    BenchStore store(dir.filePath("posture.db"), *defaults);
    const QString scope = store.currentHistoryScopeID();
    const QDateTime start = stored::startOfDay(QDateTime::currentDateTimeUtc()).addDays(-365);
    store.database().write([&](Database& db) {
        // 365 × 24 = 8,760 rows, one per hour from the start of the day a year ago.
        for (int h = 0; h < 365 * 24; ++h) {
            HourlyAggregate row;
            row.id = QUuid::createUuid();
            row.accountScopeID = scope;
            row.sourceDeviceID = kDevice;
            row.hourBucket = start.addSecs(3600 * h);
            row.bucketTimeZoneID = QStringLiteral("Europe/Berlin");
            row.avgPostureStrain = h % 70;
            row.sampleCount = 7200;
            row.sessionCount = 1;
            row.activeMinutes = 60;
            row.lowStrainMinutes = 60;
            row.sourceUpdatedAt = row.hourBucket.addSecs(3600);
            row.lastSyncedAt = row.sourceUpdatedAt;
            db.insert(QStringLiteral("hourly_aggregates"), row.rowValues());
        }
    });
    // The 366-day range covers every inserted row.
    for (auto _ : state) benchmark::DoNotOptimize(store.hourlyAggregates(start, start.addDays(366)));
}
BENCHMARK(BM_HourlyAggregatesOfAYear)->Unit(benchmark::kMillisecond);

}  // namespace
