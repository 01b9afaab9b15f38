#include "storage/Compaction.h"

#include "platform/StoredForms.h"
#include "storage/HourTally.h"

#include <QHash>

#include <sqlite3.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace alignetta::hourly {

namespace {

struct Group {
    HourTally tally;
    std::int64_t inWindow = 0;  // samples within [hour, hour + 1 h)
};

// Makes SQLite's secure_delete FAST for the connection until the end of the
// scope, then puts back what was set.
class FastSecureDelete {
public:
    explicit FastSecureDelete(Database& db) : db_(db) {
        const auto row = db.queryOne(QStringLiteral("PRAGMA secure_delete"));
        // 0 off, 1 on, 2 fast; the pragma reads the last as FAST only.
        const qint64 previous = row ? row->int64(QStringLiteral("secure_delete")) : 1;
        restore_ = previous == 2 ? "PRAGMA secure_delete = FAST"
                                 : (previous == 0 ? "PRAGMA secure_delete = OFF" : "PRAGMA secure_delete = ON");
        db.execute(QStringLiteral("PRAGMA secure_delete = FAST"));
    }
    ~FastSecureDelete() { sqlite3_exec(db_.handle(), restore_, nullptr, nullptr, nullptr); }
    FastSecureDelete(const FastSecureDelete&) = delete;
    FastSecureDelete& operator=(const FastSecureDelete&) = delete;

private:
    Database& db_;
    const char* restore_;
};

// Deletes every sample stamped before `before`, `count` rows. Deleting rows
// one by one touches a random page of the id index for each; when most rows
// go, keeping the few others aside and emptying the table is far cheaper.
void deleteSamplesBefore(Database& db, const QDateTime& before, std::int64_t count) {
    if (count == 0) return;
    // The samples live on in their hours' rows; zeroing each freed page
    // (the system library's default) would double the time of a large
    // compaction. Content left on pages still in use is still zeroed.
    const FastSecureDelete fast(db);
    const auto all = db.queryOne(QStringLiteral("SELECT COUNT(*) AS n FROM posture_samples"));
    const std::int64_t kept = (all ? all->int64(QStringLiteral("n")) : 0) - count;
    if (kept >= count) {
        db.execute(QStringLiteral("DELETE FROM posture_samples WHERE timestamp < ?"), {before});
        return;
    }
    if (kept == 0) {
        db.execute(QStringLiteral("DELETE FROM posture_samples"));
        return;
    }
    db.execute(QStringLiteral("DROP TABLE IF EXISTS temp.compaction_kept_samples"));
    db.execute(QStringLiteral("CREATE TEMP TABLE compaction_kept_samples AS SELECT * FROM posture_samples WHERE "
                              "timestamp >= ?"),
               {before});
    db.execute(QStringLiteral("DELETE FROM posture_samples"));
    db.execute(QStringLiteral("INSERT INTO posture_samples SELECT * FROM temp.compaction_kept_samples"));
    db.execute(QStringLiteral("DROP TABLE temp.compaction_kept_samples"));
}

}  // namespace

void compactSamples(Database& db, const QDateTime& before, const QString& device, const QTimeZone& zone,
                    const Clock& clock) {
    const QString zoneID = QString::fromUtf8(zone.id());
    LocalClockCache local(zone);

    // Scopes are few; group by (scope index, hour start).
    std::vector<QByteArray> scopes;
    QByteArray lastScope;
    int lastScopeIndex = -1;
    std::map<std::pair<int, std::int64_t>, Group> groups;
    std::int64_t folded = 0;
    const QString select = QStringLiteral("SELECT %1 FROM posture_samples WHERE timestamp < ?").arg(QLatin1String(sampleColumns));
    scanSamples(db, select, {before}, [&](const SampleFacts& sample, const QByteArray& scope) {
        if (lastScopeIndex < 0 || scope != lastScope) {
            auto it = std::find(scopes.begin(), scopes.end(), scope);
            if (it == scopes.end()) it = scopes.insert(scopes.end(), scope);
            lastScope = scope;
            lastScopeIndex = int(it - scopes.begin());
        }
        const LocalClockCache::Place place = local.place(sample.timestampMs);
        ++folded;
        Group& group = groups[{lastScopeIndex, place.hourStartMs}];
        group.tally.add(sample, place.minute);
        if (sample.timestampMs >= place.hourStartMs && sample.timestampMs < place.hourStartMs + msPerHour)
            ++group.inWindow;
    });

    const QString laterInHour = QStringLiteral("SELECT %1 FROM posture_samples WHERE accountScopeID = ? AND "
                                               "timestamp >= ? AND timestamp < ?")
                                    .arg(QLatin1String(sampleColumns));
    for (auto& [key, group] : groups) {
        const QString scope = QString::fromUtf8(scopes[size_t(key.first)]);
        const QDateTime hour = QDateTime::fromMSecsSinceEpoch(key.second, Qt::UTC);
        const QDateTime end = hour.addMSecs(msPerHour);

        // Samples of this hour at or after the cut-off stay stored; the row
        // counts them as well, so that later rebuilds find it complete.
        HourTally all = group.tally;
        std::int64_t inWindow = group.inWindow;
        if (end > before) {
            scanSamples(db, laterInHour, {scope, before, end}, [&](const SampleFacts& sample, const QByteArray&) {
                all.add(sample, local.place(sample.timestampMs).minute);
                ++inWindow;
            });
        }

        const std::int64_t reminders = reminderCount(db, scope, hour);
        const std::optional<HourlyAggregate> existing = storedRowOfKey<HourlyAggregate>(db, scope, device, hour);
        HourlyAggregate row = existing && existing->sampleCount > inWindow
                                  ? foldIntoStoredRow(*existing, all, HourTally(), zoneID, reminders)
                                  : all.aggregate(scope, device, hour, zoneID, reminders);
        row.accountScopeID = scope;
        row.sourceDeviceID = device;
        row.hourBucket = hour;
        row.sourceUpdatedAt = stored::truncatedToMilliseconds(clock.now());
        row.lastSyncedAt.reset();
        insertOrOverwrite(db, std::move(row), existing);
    }

    deleteSamplesBefore(db, before, folded);

    db.execute(QStringLiteral("DELETE FROM reminder_events WHERE timestamp < ?"), {before});
}

}  // namespace alignetta::hourly
