/*
 * Times the stored text forms of dates, the start of an hour in a named time zone, and a batched
 * row insert into a database in a temporary directory. The date cases share one fixed UTC instant.
 * Formatting, parsing and zone lookup are each timed alone, because any input they need is built
 * before the timing loop. The insert case creates its table in one write before the loop, so each
 * iteration times only inserts.
 */
#include "platform/Database.h"
#include "platform/StoredForms.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

using namespace alignetta;

namespace {

// One fixed UTC instant with a nonzero millisecond part, used by every case; BM_InsertBatch also
// offsets it by the row index to make each row's timestamp.
const QDateTime kDate(QDate(2026, 11, 1), QTime(6, 30, 12, 345), Qt::UTC);

void BM_DateText(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(stored::dateText(kDate));
}
BENCHMARK(BM_DateText);

void BM_DateFromText(benchmark::State& state) {
    // The text is made once outside the loop, so only parsing is timed.
    const QString text = stored::dateText(kDate);
    for (auto _ : state) benchmark::DoNotOptimize(stored::dateFromText(text));
}
BENCHMARK(BM_DateFromText);

void BM_HourStartNewYork(benchmark::State& state) {
    // The zone is built once, so the loop times only hourStart.
    const QTimeZone zone("America/New_York");
    for (auto _ : state) benchmark::DoNotOptimize(stored::hourStart(kDate, zone));
}
BENCHMARK(BM_HourStartNewYork);

// One write transaction inserting a batch of rows shaped like samples.
void BM_InsertBatch(benchmark::State& state) {
    // The directory, and the database inside it, are removed when the function returns.
    QTemporaryDir dir;
    DatabaseQueue queue(dir.filePath("bench.db"));
    // The table is created in a write of its own before the loop, so its cost is not part of any
    // iteration.
    queue.write([](Database& db) {
        db.create(TableDefinition("samples")
                      .column("id", "TEXT", ColumnConstraint::primaryKey)
                      .column("sessionId", "TEXT", ColumnConstraint::notNull)
                      .column("timestamp", "DATETIME", ColumnConstraint::notNull)
                      .column("postureStrain", "INTEGER", ColumnConstraint::notNull)
                      .column("forwardHeadScore", "DOUBLE", ColumnConstraint::notNull)
                      .column("severity", "TEXT", ColumnConstraint::notNull));
    });
    const QUuid session = QUuid::createUuid();
    // The batch size comes from range(0); the case is registered with 50.
    const int batch = int(state.range(0));
    for (auto _ : state) {
        queue.write([&](Database& db) {
            for (int i = 0; i < batch; ++i) {
                // Each id is a fresh UUID, so the primary key never repeats across iterations.
                // Timestamps only step 1 ms per row index, so they repeat in every iteration.
                db.insert("samples", {{"id", QUuid::createUuid()},
                                      {"sessionId", session},
                                      {"timestamp", kDate.addMSecs(i)},
                                      {"postureStrain", 42},
                                      {"forwardHeadScore", 12.5},
                                      {"severity", "yellow"}});
            }
        });
    }
    // Rows per second are reported, counting 50 rows for each iteration at the registered size.
    state.SetItemsProcessed(state.iterations() * batch);
}
BENCHMARK(BM_InsertBatch)->Arg(50);

}  // namespace
