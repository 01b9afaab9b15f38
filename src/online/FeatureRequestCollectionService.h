#pragma once

#include "authflow/AuthModels.h"
#include "model/FeatureRequest.h"
#include "online/FeedbackWire.h"
#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"
#include "platform/Subjects.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace alignetta {

class Clock;

// The two store operations the feedback service needs. Both may throw (any
// std::exception) like the store does.
class FeatureRequestCompletionStore {
public:
    virtual ~FeatureRequestCompletionStore() = default;
    virtual std::optional<FeatureRequestCollectionCompletion> featureRequestCollectionCompletion(
        const QString& collectionKey, const QString& submitterKey) = 0;
    virtual void saveFeatureRequestCollectionCompletion(const FeatureRequestCollectionCompletion& completion) = 0;
};

class FeatureRequestCollectionError {
public:
    enum class Kind { remoteFailure, emptySubmission, configurationMissing };

    static FeatureRequestCollectionError remoteFailure(int statusCode) { return {Kind::remoteFailure, statusCode}; }
    static FeatureRequestCollectionError emptySubmission() { return {Kind::emptySubmission, 0}; }
    static FeatureRequestCollectionError configurationMissing() { return {Kind::configurationMissing, 0}; }

    Kind kind() const { return kind_; }
    int statusCode() const { return statusCode_; }
    QString errorDescription() const;

    friend bool operator==(const FeatureRequestCollectionError&, const FeatureRequestCollectionError&) = default;

private:
    FeatureRequestCollectionError(Kind kind, int statusCode) : kind_(kind), statusCode_(statusCode) {}
    Kind kind_;
    int statusCode_;
};

// Whatever a feedback operation failed with: the service's own error, or a
// failure of the exchange, of the answer or of the store passed through.
class FeedbackError {
public:
    enum class Kind { collection, transport, badURL, badServerResponse, decoding, storage };

    FeedbackError(FeatureRequestCollectionError error) : kind_(Kind::collection), collection_(error) {}
    FeedbackError(Kind kind, QString description) : kind_(kind), description_(std::move(description)) {}

    Kind kind() const { return kind_; }
    const std::optional<FeatureRequestCollectionError>& collectionError() const { return collection_; }
    // The text shown to the user and logged.
    QString localizedDescription() const;

private:
    Kind kind_;
    std::optional<FeatureRequestCollectionError> collection_;
    QString description_;
};

// Sends free-text feedback and feature-request answers to the backend and
// keeps, on the main thread, what the feedback cards show. Every operation
// is called on the main thread and finishes there; its completion (optional)
// runs once on the main thread. Submissions report failures in their
// completion; refreshes never fail (they log).
class FeatureRequestCollectionService {
public:
    using Done = std::function<void()>;
    using SubmitDone = std::function<void(std::optional<FeedbackError>)>;

    struct Dependencies {
        std::shared_ptr<HttpClient> requestExecutor;  // default: sharedHttpClient()
        std::function<QString()> deviceID;            // default: DeviceIdentity::current
        const BundleInfo* bundle = nullptr;           // default: BundleInfo::main()
        std::shared_ptr<Clock> clock;                 // default: the system clock
    };

    FeatureRequestCollectionService(std::shared_ptr<FeatureRequestCompletionStore> storage,
                                    std::optional<AuthProjectConfiguration> projectConfiguration, Dependencies dependencies);
    FeatureRequestCollectionService(std::shared_ptr<FeatureRequestCompletionStore> storage,
                                    std::optional<AuthProjectConfiguration> projectConfiguration);
    ~FeatureRequestCollectionService();
    FeatureRequestCollectionService(const FeatureRequestCollectionService&) = delete;
    FeatureRequestCollectionService& operator=(const FeatureRequestCollectionService&) = delete;

    bool isCollectionCompleted(const QString& collectionKey) const;
    bool isSubmittingCollection(const QString& collectionKey) const;
    bool isSubmittingEvergreenFeedback() const;
    std::optional<FeatureRequestCampaign> activeCampaign() const;
    std::set<QString> completedCollectionKeys() const;
    std::set<QString> submittingCollectionKeys() const;

    Publisher<std::set<QString>> completedCollectionKeysPublisher() const;
    Publisher<std::set<QString>> submittingCollectionKeysPublisher() const;
    Publisher<bool> isSubmittingEvergreenFeedbackPublisher() const;
    Publisher<std::optional<FeatureRequestCampaign>> activeCampaignPublisher() const;

    void refreshActiveCampaign(const authflow::AuthState& authState, Done done = {});
    void refreshCompletion(const QString& collectionKey, const authflow::AuthState& authState, Done done = {});
    void submitCollection(const QString& collectionKey, const QString& feedbackText, const std::set<QString>& requestedFeatures,
                          const authflow::AuthState& authState, SubmitDone done = {});
    void submitEvergreenFeedback(const QString& message, const authflow::AuthState& authState, SubmitDone done = {});

    FeatureRequestSubmitterContext submitterContext(const authflow::AuthState& authState) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace alignetta
