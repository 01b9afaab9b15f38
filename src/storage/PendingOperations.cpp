// Store operations whose implementation has not landed yet. Each checks the
// database like every operation, then fails loudly instead of pretending to
// succeed. Replace an entry here when its implementation lands.
#include "platform/Log.h"
#include "storage/StorageService.h"

#include <stdexcept>
#include <string>

namespace alignetta {

namespace {

// Log category for the warning in appendSample.
ALIGNETTA_LOGGING_CATEGORY(lcPendingStorage, "Storage")

[[noreturn]] void notAvailable(const char* operation) {
    throw std::logic_error(std::string("StorageService::") + operation + " is not available in this build");
}

}  // namespace

// Neither calls database() nor throws: the sample is only logged as dropped, so callers keep
// running.
void StorageService::appendSample(const PostureSample&) {
    qCWarning(lcPendingStorage) << "sample dropped: buffered sample writing is not available in this build";
}

// Throws without calling database() first, unlike the other public operations.
void StorageService::flushSamples() { notAvailable("flushSamples"); }

void StorageService::insertSamples(const std::vector<PostureSample>&) {
    // database() runs first, so any failure it reports comes before the not-available error.
    database();
    notAvailable("insertSamples");
}

std::vector<PostureSample> StorageService::todaySamples() {
    database();
    notAvailable("todaySamples");
}

std::vector<HourlyAggregate> StorageService::hourlyAggregates(const QDateTime&, const QDateTime&) {
    database();
    notAvailable("hourlyAggregates");
}

std::vector<HourlyAggregate> StorageService::unsyncedHourlyAggregates(const QString&, const QString&, int) {
    database();
    notAvailable("unsyncedHourlyAggregates");
}

std::vector<HourlyAggregateDeletionTombstone> StorageService::unsyncedDeletionTombstones(const QString&,
                                                                                         const QString&, int) {
    database();
    notAvailable("unsyncedDeletionTombstones");
}

int StorageService::hourlyAggregateCount(const QString&) {
    database();
    notAvailable("hourlyAggregateCount");
}

void StorageService::applyRemoteHourlyAggregates(const std::vector<HourlyAggregate>&) {
    database();
    notAvailable("applyRemoteHourlyAggregates");
}

void StorageService::applyRemoteHistory(const std::vector<HourlyAggregate>&,
                                        const std::vector<HourlyAggregateDeletionTombstone>&) {
    database();
    notAvailable("applyRemoteHistory");
}

void StorageService::markHourlyAggregatesSynced(const std::vector<QUuid>&, const QDateTime&) {
    database();
    notAvailable("markHourlyAggregatesSynced");
}

void StorageService::markDeletionTombstonesSynced(const std::vector<QUuid>&, const QDateTime&) {
    database();
    notAvailable("markDeletionTombstonesSynced");
}

void StorageService::adoptLocalHistory(const QString&, const QString&) {
    database();
    notAvailable("adoptLocalHistory");
}

void StorageService::compact(const QDateTime&) {
    database();
    notAvailable("compact");
}

std::vector<Session> StorageService::sessions(const QDateTime&, const QDateTime&) {
    database();
    notAvailable("sessions");
}

std::vector<ReminderEvent> StorageService::reminderEvents(const QDateTime&, const QDateTime&) {
    database();
    notAvailable("reminderEvents");
}

void StorageService::deleteHistory() {
    database();
    notAvailable("deleteHistory");
}

void StorageService::deleteAllData() {
    database();
    notAvailable("deleteAllData");
}

// Receives the Database from its caller, so there is no database() call before the throw.
void StorageService::rebuildHourlyAggregates(Database&, const QString&, const QString&, const std::set<QDateTime>&) {
    notAvailable("rebuildHourlyAggregates");
}

}  // namespace alignetta
