/*
 * Synchronizes hourly summary history between local storage and the backend for one user. Each
 * sync creates a Run that works on the service's dispatch queue. It downloads remote summaries and
 * deletion rows and applies both to storage. It then uploads unsynced local aggregates and
 * tombstones in batches, marking each batch synced once the backend accepts it, until nothing new
 * remains. The shared State holds the configuration, storage, HTTP client, clock and queue, and
 * turns each request into one queued answer, while a CloudHistorySyncTask lets the caller cancel
 * the request in flight.
 */
#include "online/CloudHistorySyncService.h"

#include "model/DecodingError.h"
#include "online/BackendRequest.h"
#include "platform/DispatchQueue.h"
#include "platform/Log.h"
#include "platform/Scheduler.h"
#include "platform/StoredForms.h"
#include "storage/StorageServiceProtocol.h"

#include <QSet>

#include <atomic>
#include <exception>
#include <utility>

namespace alignetta {

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcCloudSync, "CloudHistorySync")

using authflow::Result;
using authflow::Void;

CloudHistorySyncFailure storageFailure(const std::exception& error) {
    return CloudHistorySyncFailure(CloudHistorySyncFailure::Kind::storage, QString::fromUtf8(error.what()));
}
}  // namespace

// The interrupt is taken out under the lock but called after the lock is released, so it never
// runs while the mutex is held. A second cancel finds no interrupt and only leaves the flag set.
void CloudHistorySyncTask::cancel() {
    std::function<void()> interrupt;
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
        interrupt.swap(interrupt_);
    }
    if (interrupt) interrupt();
}

bool CloudHistorySyncTask::isCancelled() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
}

// Refuses once cancelled, so no request starts after cancel. Otherwise it replaces any earlier
// interrupt, so cancel reaches only the current request.
bool CloudHistorySyncTask::arm(std::function<void()> interrupt) {
    std::lock_guard lock(mutex_);
    if (cancelled_) return false;
    interrupt_ = std::move(interrupt);
    return true;
}

// The old interrupt is moved into a local declared before the lock, so it is destroyed after the
// mutex is released.
void CloudHistorySyncTask::disarm() {
    std::function<void()> released;
    std::lock_guard lock(mutex_);
    released.swap(interrupt_);
}

// Shared by the service and every Run, and kept alive by their shared_ptrs and by pending request
// callbacks, so work in flight can finish after the service object is gone.
struct CloudHistorySyncService::State : std::enable_shared_from_this<State> {
    AuthProjectConfiguration projectConfiguration;
    std::shared_ptr<StorageServiceProtocol> storageService;
    QString deviceID;
    std::shared_ptr<HttpClient> requestExecutor;
    std::shared_ptr<Clock> clock;
    DispatchQueue queue{QStringLiteral("Alignetta.CloudHistorySyncService")};

    // Sends one request; the answer (or the cancellation, whichever comes
    // first) is handed to `handler` on the queue, exactly once.
    void perform(HttpRequest request, const std::shared_ptr<CloudHistorySyncTask>& task, std::function<void(HttpResult)> handler) {
        auto self = shared_from_this();
        // Whichever of the HTTP reply and the cancellation calls deliver first wins. Example:
        // cancel fires, sets claimed and queues a cancelled result; the reply that arrives later
        // finds claimed already true and is discarded.
        auto claimed = std::make_shared<std::atomic_bool>(false);
        auto deliver = [self, claimed, handler = std::move(handler)](HttpResult result) {
            if (claimed->exchange(true)) return;
            self->queue.async([handler, result = std::move(result)] { handler(result); });
        };
        // A null task means nothing can cancel this request. A task cancelled before this point
        // delivers cancelled without sending anything.
        const bool armed = !task || task->arm([deliver] { deliver(HttpError(HttpError::Kind::cancelled)); });
        if (!armed) {
            deliver(HttpError(HttpError::Kind::cancelled));
            return;
        }
        requestExecutor->send(std::move(request), [task, deliver](HttpResult result) {
            // Dropping the interrupt once the reply is in means a later cancel finds nothing to
            // call and no longer holds this request's deliver lambda.
            if (task) task->disarm();
            deliver(std::move(result));
        });
    }

    // The common answer rule: no answer passes its error through, a status
    // outside 200-299 is syncFailed, anything else goes on with the body.
    template <typename T>
    void exchange(std::optional<HttpRequest> request, const std::shared_ptr<CloudHistorySyncTask>& task, Answer<T> answer,
                  std::function<T(const QByteArray&)> readBody) {
        // A missing request means the backend address formed no URL. The badURL failure is still
        // delivered on the queue, so an answer never runs inside this call.
        if (!request) {
            queue.async([answer] {
                answer(CloudHistorySyncFailure(CloudHistorySyncFailure::Kind::badURL, backendrequest::badURLDescription));
            });
            return;
        }
        perform(std::move(*request), task, [answer, readBody](const HttpResult& result) {
            if (!result.hasResponse()) return answer(CloudHistorySyncFailure(*result.error()));
            const HttpResponse& response = result.response();
            if (!response.isSuccess()) return answer(CloudHistorySyncFailure(CloudHistorySyncError::syncFailed(response.status)));
            std::optional<T> value;
            // Only DecodingError from readBody is turned into a decoding failure.
            try {
                value = readBody(response.body);
            } catch (const DecodingError& error) {
                return answer(CloudHistorySyncFailure(CloudHistorySyncFailure::Kind::decoding, error.description()));
            }
            answer(std::move(*value));
        });
    }

    // Encoding runs on the calling thread before any request exists. An encoding error becomes an
    // encoding failure, queued like every other answer, and nothing is sent.
    template <typename Row>
    void upsert(const std::vector<Row>& rows, const QString& path, const QString& accessToken,
                const std::shared_ptr<CloudHistorySyncTask>& task, Answer<Void> answer, QByteArray (*encode)(const std::vector<Row>&)) {
        QByteArray body;
        try {
            body = encode(rows);
        } catch (const HourlySummaryEncodingError& error) {
            queue.async([answer, description = error.description()] {
                answer(CloudHistorySyncFailure(CloudHistorySyncFailure::Kind::encoding, description));
            });
            return;
        }
        exchange<Void>(hourlysummarywire::upsertRequest(projectConfiguration, path, body, accessToken), task, std::move(answer),
                       [](const QByteArray&) { return Void{}; });
    }

    // The two downloads differ only in table path, column list and decoder; both follow the answer
    // rule of exchange.
    void fetchRemoteSummaries(const QUuid& userID, const QString& accessToken, const std::shared_ptr<CloudHistorySyncTask>& task,
                              Answer<std::vector<RemoteCloudHourlySummaryRow>> answer) {
        exchange<std::vector<RemoteCloudHourlySummaryRow>>(
            hourlysummarywire::downloadRequest(projectConfiguration, hourlysummarywire::summariesPath, hourlysummarywire::summaryColumns,
                                               userID, accessToken),
            task, std::move(answer), &hourlysummarywire::decodeSummaries);
    }

    void fetchRemoteDeletions(const QUuid& userID, const QString& accessToken, const std::shared_ptr<CloudHistorySyncTask>& task,
                              Answer<std::vector<RemoteCloudHourlySummaryDeletionRow>> answer) {
        exchange<std::vector<RemoteCloudHourlySummaryDeletionRow>>(
            hourlysummarywire::downloadRequest(projectConfiguration, hourlysummarywire::deletionsPath, hourlysummarywire::deletionColumns,
                                               userID, accessToken),
            task, std::move(answer), &hourlysummarywire::decodeDeletions);
    }
};

namespace {

// One run of sync(): a chain of steps on the service's queue.
class Run : public std::enable_shared_from_this<Run> {
public:
    // The scope is the user's ID as lowercase text; it tags the downloaded rows and selects which
    // local rows are uploaded.
    Run(std::shared_ptr<CloudHistorySyncService::State> state, QUuid userID, QString accessToken,
        std::shared_ptr<CloudHistorySyncTask> task, CloudHistorySyncService::Completion completion)
        : state_(std::move(state)),
          userID_(userID),
          accessToken_(std::move(accessToken)),
          scope_(stored::uuidLowerText(userID)),
          task_(std::move(task)),
          completion_(std::move(completion)) {}

    // Summaries are held in summaries_ until the deletions arrive, so both reach storage in one
    // applyRemoteHistory call. A failure in either download ends the run before storage is
    // touched.
    void start() {
        auto self = shared_from_this();
        state_->fetchRemoteSummaries(userID_, accessToken_, task_, [self](Result<std::vector<RemoteCloudHourlySummaryRow>, CloudHistorySyncFailure> summaries) {
            if (!summaries) return self->finish(summaries.error());
            self->summaries_ = std::move(summaries.value());
            self->state_->fetchRemoteDeletions(
                self->userID_, self->accessToken_, self->task_,
                [self](Result<std::vector<RemoteCloudHourlySummaryDeletionRow>, CloudHistorySyncFailure> deletions) {
                    if (!deletions) return self->finish(deletions.error());
                    self->merge(deletions.value());
                });
        });
    }

private:
    // Downloaded rows are converted with a single clock reading. summaries_ is emptied once
    // converted because nothing later reads it. Uploading starts only after the remote history is
    // applied.
    void merge(const std::vector<RemoteCloudHourlySummaryDeletionRow>& deletions) {
        std::vector<HourlyAggregate> aggregates;
        aggregates.reserve(summaries_.size());
        const QDateTime now = state_->clock->now();
        for (const auto& row : summaries_) aggregates.push_back(row.toHourlyAggregate(scope_, now));
        summaries_.clear();
        std::vector<HourlyAggregateDeletionTombstone> tombstones;
        tombstones.reserve(deletions.size());
        for (const auto& row : deletions) tombstones.push_back(row.toDeletionTombstone(scope_));
        try {
            state_->storageService->applyRemoteHistory(aggregates, tombstones);
        } catch (const std::exception& error) {
            return finish(storageFailure(error));
        }
        pass();
    }

    // Drops the rows this run has already sent: a row whose stamp lies ahead
    // of the clock, or one the store keeps rewriting, would otherwise make
    // the run go round for ever. Such rows go up with the next run.
    template <typename Row>
    void dropAlreadySent(std::vector<Row>& rows) const {
        std::erase_if(rows, [this](const Row& row) { return sent_.contains(row.id); });
    }

    // Each pass asks storage for up to uploadBatchLimit unsynced aggregates and tombstones for
    // this device and uploads them, and the upload chain calls pass again. The run ends when a
    // pass finds nothing it has not already sent. Example: with a limit of 100 and 250 pending
    // aggregates, passes send 100, 100 and 50, and the fourth finishes.
    void pass() {
        std::vector<HourlyAggregate> aggregates;
        std::vector<HourlyAggregateDeletionTombstone> tombstones;
        try {
            aggregates = state_->storageService->unsyncedHourlyAggregates(scope_, state_->deviceID, CloudHistorySyncService::uploadBatchLimit);
            tombstones = state_->storageService->unsyncedDeletionTombstones(scope_, state_->deviceID, CloudHistorySyncService::uploadBatchLimit);
        } catch (const std::exception& error) {
            return finish(storageFailure(error));
        }
        // pending is counted before the filter, so the warning reports rows that storage still
        // lists as unsynced although this run already uploaded them.
        const std::size_t pending = aggregates.size() + tombstones.size();
        dropAlreadySent(aggregates);
        dropAlreadySent(tombstones);
        if (aggregates.empty() && tombstones.empty()) {
            if (pending > 0) qCWarning(lcCloudSync) << pending << "rows are still pending after their upload; they go up with the next sync";
            return finish(std::nullopt);
        }
        uploadAggregates(std::move(aggregates), std::move(tombstones));
    }

    // Aggregates go up before tombstones; each step skips itself when its list is empty, and the
    // tombstone step loops back to pass.
    void uploadAggregates(std::vector<HourlyAggregate> aggregates, std::vector<HourlyAggregateDeletionTombstone> tombstones) {
        if (aggregates.empty()) return uploadTombstones(std::move(tombstones));
        auto self = shared_from_this();
        upload<CloudHourlySummaryRow>(aggregates, hourlysummarywire::summariesPath, &hourlysummarywire::encodeSummaries,
                                      &StorageServiceProtocol::markHourlyAggregatesSynced,
                                      [self, tombstones = std::move(tombstones)]() mutable { self->uploadTombstones(std::move(tombstones)); });
    }

    void uploadTombstones(std::vector<HourlyAggregateDeletionTombstone> tombstones) {
        if (tombstones.empty()) return pass();
        auto self = shared_from_this();
        upload<CloudHourlySummaryDeletionRow>(tombstones, hourlysummarywire::deletionsPath, &hourlysummarywire::encodeDeletions,
                                              &StorageServiceProtocol::markDeletionTombstonesSynced, [self] { self->pass(); });
    }

    // One upsert of the records; once accepted, marks exactly them with the
    // current date and goes on with `next`.
    template <typename WireRow, typename Record>
    void upload(const std::vector<Record>& records, const char* path, QByteArray (*encode)(const std::vector<WireRow>&),
                void (StorageServiceProtocol::*mark)(const std::vector<QUuid>&, const QDateTime&), std::function<void()> next) {
        // Each wire row is built from the user ID and one record, and ids collects the same
        // records in the same order, so exactly the uploaded records get marked.
        std::vector<WireRow> rows;
        std::vector<QUuid> ids;
        rows.reserve(records.size());
        for (const Record& record : records) {
            rows.emplace_back(userID_, record);
            ids.push_back(record.id);
        }
        auto self = shared_from_this();
        state_->upsert(rows, path, accessToken_, task_,
                       [self, ids = std::move(ids), mark, next = std::move(next)](Result<Void, CloudHistorySyncFailure> result) {
                           if (!result) return self->finish(result.error());
                           try {
                               (self->state_->storageService.get()->*mark)(ids, self->state_->clock->now());
                           } catch (const std::exception& error) {
                               return self->finish(storageFailure(error));
                           }
                           // IDs count as sent only after marking succeeds; dropAlreadySent
                           // consults this set on the following passes.
                           for (const QUuid& id : ids) self->sent_.insert(id);
                           next();
                       },
                       encode);
    }

    // The completion is moved out before it is called, so any later finish is ignored and the
    // completion runs at most once.
    void finish(std::optional<CloudHistorySyncFailure> failure) {
        if (!completion_) return;
        auto completion = std::exchange(completion_, nullptr);
        completion(std::move(failure));
    }

    std::shared_ptr<CloudHistorySyncService::State> state_;
    QUuid userID_;
    QString accessToken_;
    QString scope_;
    std::shared_ptr<CloudHistorySyncTask> task_;
    CloudHistorySyncService::Completion completion_;
    std::vector<RemoteCloudHourlySummaryRow> summaries_;
    QSet<QUuid> sent_;
};

}  // namespace

// A null request executor or clock in dependencies falls back to the shared HTTP client or the
// system clock.
CloudHistorySyncService::CloudHistorySyncService(AuthProjectConfiguration projectConfiguration,
                                                 std::shared_ptr<StorageServiceProtocol> storageService, QString deviceID,
                                                 Dependencies dependencies)
    : state_(std::make_shared<State>()) {
    state_->projectConfiguration = std::move(projectConfiguration);
    state_->storageService = std::move(storageService);
    state_->deviceID = std::move(deviceID);
    state_->requestExecutor = dependencies.requestExecutor ? dependencies.requestExecutor : sharedHttpClient();
    state_->clock = dependencies.clock ? dependencies.clock : SystemClock::shared();
}

CloudHistorySyncService::~CloudHistorySyncService() = default;

const QString& CloudHistorySyncService::deviceID() const { return state_->deviceID; }

// Returns the task at once. The run starts later on the queue and stays alive through the
// shared_ptrs its queued work and callbacks capture. The completion receives none on success, or
// the first failure.
std::shared_ptr<CloudHistorySyncTask> CloudHistorySyncService::sync(const QUuid& userID, const QString& accessToken, Completion completion) {
    auto task = std::make_shared<CloudHistorySyncTask>();
    auto run = std::make_shared<Run>(state_, userID, accessToken, task, std::move(completion));
    state_->queue.async([run] { run->start(); });
    return task;
}

// These forward to the same State helpers a run uses, so their answers also arrive on the service
// queue and honour the task's cancellation.
void CloudHistorySyncService::fetchRemoteSummaries(const QUuid& userID, const QString& accessToken,
                                                   const std::shared_ptr<CloudHistorySyncTask>& task,
                                                   Answer<std::vector<RemoteCloudHourlySummaryRow>> answer) {
    state_->fetchRemoteSummaries(userID, accessToken, task, std::move(answer));
}

void CloudHistorySyncService::fetchRemoteDeletions(const QUuid& userID, const QString& accessToken,
                                                   const std::shared_ptr<CloudHistorySyncTask>& task,
                                                   Answer<std::vector<RemoteCloudHourlySummaryDeletionRow>> answer) {
    state_->fetchRemoteDeletions(userID, accessToken, task, std::move(answer));
}

void CloudHistorySyncService::upsertSummaries(const std::vector<CloudHourlySummaryRow>& rows, const QString& path,
                                              const QString& accessToken, const std::shared_ptr<CloudHistorySyncTask>& task,
                                              Answer<Void> answer) {
    state_->upsert(rows, path, accessToken, task, std::move(answer), &hourlysummarywire::encodeSummaries);
}

void CloudHistorySyncService::upsertDeletions(const std::vector<CloudHourlySummaryDeletionRow>& rows, const QString& path,
                                              const QString& accessToken, const std::shared_ptr<CloudHistorySyncTask>& task,
                                              Answer<Void> answer) {
    state_->upsert(rows, path, accessToken, task, std::move(answer), &hourlysummarywire::encodeDeletions);
}

}  // namespace alignetta
