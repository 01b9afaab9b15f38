#pragma once

#include "authflow/AuthResult.h"
#include "online/HourlySummaryWire.h"
#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace alignetta {

class Clock;
class StorageServiceProtocol;

// The handle of one sync run. Cancelling makes the request in flight, or the
// next one, end with the cancellation error; a store call already running
// finishes first. Safe to use from any thread.
class CloudHistorySyncTask {
public:
    void cancel();
    bool isCancelled() const;

private:
    friend class CloudHistorySyncService;
    // Installs what cancel() calls while a request waits; false when the
    // task is already cancelled.
    bool arm(std::function<void()> interrupt);
    void disarm();

    mutable std::mutex mutex_;
    bool cancelled_ = false;
    std::function<void()> interrupt_;
};

// Shares a signed-in user's hourly history with his other devices through
// the backend's two history tables. One call of sync() downloads every
// summary and deletion of the account, merges them into the store, then
// uploads this device's pending aggregates and tombstones in passes of at
// most 168 rows per table, marking each accepted batch synced, until a pass
// finds nothing pending. The service keeps nothing between runs: the store's
// lastSyncedAt stamps say what still has to go up.
//
// Every step runs on the service's own serial queue, one request at a time;
// the queue is free while a run waits for an answer. The owner cancels the
// previous run before starting the next one.
class CloudHistorySyncService {
public:
    using Completion = std::function<void(std::optional<CloudHistorySyncFailure>)>;
    template <typename T>
    using Answer = std::function<void(authflow::Result<T, CloudHistorySyncFailure>)>;

    static constexpr int uploadBatchLimit = 168;

    struct Dependencies {
        std::shared_ptr<HttpClient> requestExecutor;  // default: sharedHttpClient()
        std::shared_ptr<Clock> clock;                 // default: the system clock
    };

    CloudHistorySyncService(AuthProjectConfiguration projectConfiguration, std::shared_ptr<StorageServiceProtocol> storageService,
                            QString deviceID, Dependencies dependencies = {});
    ~CloudHistorySyncService();
    CloudHistorySyncService(const CloudHistorySyncService&) = delete;
    CloudHistorySyncService& operator=(const CloudHistorySyncService&) = delete;

    // Starts one run for the signed-in user with his current access token and
    // returns at once. `completion` runs exactly once on the service's queue:
    // with nothing when no row is pending any more, else with the first
    // failure met (nothing later in the run is attempted).
    std::shared_ptr<CloudHistorySyncTask> sync(const QUuid& userID, const QString& accessToken, Completion completion);

    // The four requests; each sends exactly one, and answers on the queue.
    void fetchRemoteSummaries(const QUuid& userID, const QString& accessToken, const std::shared_ptr<CloudHistorySyncTask>& task,
                              Answer<std::vector<RemoteCloudHourlySummaryRow>> answer);
    void fetchRemoteDeletions(const QUuid& userID, const QString& accessToken, const std::shared_ptr<CloudHistorySyncTask>& task,
                              Answer<std::vector<RemoteCloudHourlySummaryDeletionRow>> answer);
    void upsertSummaries(const std::vector<CloudHourlySummaryRow>& rows, const QString& path, const QString& accessToken,
                         const std::shared_ptr<CloudHistorySyncTask>& task, Answer<authflow::Void> answer);
    void upsertDeletions(const std::vector<CloudHourlySummaryDeletionRow>& rows, const QString& path, const QString& accessToken,
                         const std::shared_ptr<CloudHistorySyncTask>& task, Answer<authflow::Void> answer);

    static QDateTime decodeISO8601Date(const QString& text) { return alignetta::decodeISO8601Date(text); }

    const QString& deviceID() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace alignetta
