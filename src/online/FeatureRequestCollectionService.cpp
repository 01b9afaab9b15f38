/*
 * Backs the feedback cards by keeping four subjects on a shared State: completed collection keys,
 * keys being submitted, an evergreen-submission flag and the active campaign. Each operation
 * builds a submitter context from the auth state, asks feedbackwire for a request, and hands it to
 * State::perform. perform returns to the main queue and turns the HTTP result into an optional
 * FeedbackError plus a body. Pending callbacks hold State only weakly, so if the service is
 * destroyed while a request is in flight, neither the subjects nor the caller's completion are
 * touched. Completion is looked up first in the local store and then on the backend, and is
 * recorded locally whenever the backend confirms it.
 */
#include "online/FeatureRequestCollectionService.h"

#include "model/DecodingError.h"
#include "online/BackendRequest.h"
#include "online/DeviceIdentity.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/Scheduler.h"
#include "platform/StoredForms.h"

#include <QStringList>
#include <QUuid>

namespace alignetta {

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcFeedback, "FeatureRequestCollection")

bool isNotFound(const FeedbackError& error) {
    // A 404 is read as the feedback endpoint not being deployed yet. Refreshes log it at debug
    // level instead of as a failure, and a campaign refresh clears the campaign.
    return error.collectionError() && error.collectionError()->kind() == FeatureRequestCollectionError::Kind::remoteFailure &&
           error.collectionError()->statusCode() == 404;
}
}  // namespace

QString FeatureRequestCollectionError::errorDescription() const {
    switch (kind_) {
    case Kind::remoteFailure: return QStringLiteral("Feedback submission failed with status %1.").arg(statusCode_);
    case Kind::emptySubmission: return QStringLiteral("Add feedback or choose at least one idea before submitting.");
    case Kind::configurationMissing: return QStringLiteral("Feedback is not configured yet on this build.");
    }
    // Reached only if kind_ holds a value outside the three enumerators.
    return {};
}

QString FeedbackError::localizedDescription() const {
    // Service errors build their text from kind and status. Passed-through errors carry the
    // description they were constructed with.
    return collection_ ? collection_->errorDescription() : description_;
}

// Owned by the service and captured weakly by every request callback. It holds the dependencies
// with their defaults already filled in, plus the subjects that the getters and publishers read.
struct FeatureRequestCollectionService::State : std::enable_shared_from_this<State> {
    std::shared_ptr<FeatureRequestCompletionStore> storage;
    std::optional<AuthProjectConfiguration> projectConfiguration;
    std::shared_ptr<HttpClient> requestExecutor;
    std::function<QString()> deviceID;
    FeedbackAppVersion appVersion;
    std::shared_ptr<Clock> clock;

    CurrentValueSubject<std::set<QString>> completed{std::set<QString>()};
    CurrentValueSubject<std::set<QString>> submitting{std::set<QString>()};
    CurrentValueSubject<bool> submittingEvergreen{false};
    CurrentValueSubject<std::optional<FeatureRequestCampaign>> campaign{std::nullopt};

    using Answer = std::function<void(std::optional<FeedbackError>, const QByteArray& body)>;

    // Sends one request and judges the answer on the main thread: transport
    // failures pass through, statuses outside 200-299 become remoteFailure.
    void perform(HttpRequest request, Answer answer) {
        // If State is gone by the time the answer arrives, the answer is dropped and `answer` is
        // never called.
        std::weak_ptr<State> weak = weak_from_this();
        requestExecutor->send(std::move(request), [weak, answer = std::move(answer)](HttpResult result) {
            // The result is judged, and `answer` invoked, only after hopping to the main queue, so
            // subjects change on one thread.
            MainQueue::async([weak, answer, result = std::move(result)] {
                if (!weak.lock()) return;
                // Having no response means the exchange itself failed. The executor's error text
                // becomes a transport error with an empty body.
                if (!result.hasResponse()) {
                    answer(FeedbackError(FeedbackError::Kind::transport, result.error()->description()), {});
                } else if (!result.response().isSuccess()) {
                    answer(FeedbackError(FeatureRequestCollectionError::remoteFailure(result.response().status)), {});
                } else {
                    answer(std::nullopt, result.response().body);
                }
            });
        });
    }

    // Works on a copy and sends only on a real change. Inserting a key already present, or erasing
    // one that is absent, publishes nothing, so observers see no duplicate values.
    void update(CurrentValueSubject<std::set<QString>>& subject, const QString& key, bool insert) {
        std::set<QString> keys = subject.value();
        const bool changed = insert ? keys.insert(key).second : keys.erase(key) > 0;
        if (changed) subject.send(std::move(keys));
    }

    // Any std::exception from the store is swallowed, so a broken store never stops a refresh; the
    // lookup just falls through to the next check.
    std::optional<FeatureRequestCollectionCompletion> localCompletion(const QString& key, const QString& submitterKey) {
        try {
            return storage->featureRequestCollectionCompletion(key, submitterKey);
        } catch (const std::exception&) {
            return std::nullopt;  // counts as no record
        }
    }

    // Copies identity from the context, fixes the platform text, stamps submittedAt from the
    // injected clock and adds the bundle's version and build.
    FeedbackSender sender(const FeatureRequestSubmitterContext& context) const {
        FeedbackSender result;
        result.submitterKey = context.submitterKey;
        result.userID = context.userID;
        result.userEmail = context.userEmail;
        result.deviceID = context.deviceID;
        result.deviceType = context.deviceType;
        result.platform = QStringLiteral("macOS");
        result.isAuthenticated = context.isAuthenticated;
        result.submittedAt = clock->now();
        result.appVersion = appVersion.appVersion;
        result.buildNumber = appVersion.buildNumber;
        return result;
    }

    // Every call mints a fresh random id. userID is stored as lower-case UUID text only for
    // signed-in contexts and is left unset for anonymous ones.
    FeatureRequestCollectionCompletion completionRecord(const QString& key, const FeatureRequestSubmitterContext& context) const {
        FeatureRequestCollectionCompletion record;
        record.id = QUuid::createUuid();
        record.collectionKey = key;
        record.submitterKey = context.submitterKey;
        if (context.userID) record.userID = stored::uuidLowerText(*context.userID);
        record.deviceID = context.deviceID;
        record.deviceType = context.deviceType;
        record.submittedAt = clock->now();
        return record;
    }
};

FeatureRequestCollectionService::FeatureRequestCollectionService(std::shared_ptr<FeatureRequestCompletionStore> storage,
                                                                 std::optional<AuthProjectConfiguration> projectConfiguration)
    : FeatureRequestCollectionService(std::move(storage), std::move(projectConfiguration), Dependencies()) {}

FeatureRequestCollectionService::FeatureRequestCollectionService(std::shared_ptr<FeatureRequestCompletionStore> storage,
                                                                 std::optional<AuthProjectConfiguration> projectConfiguration,
                                                                 Dependencies dependencies)
    : state_(std::make_shared<State>()) {
    state_->storage = std::move(storage);
    state_->projectConfiguration = std::move(projectConfiguration);
    state_->requestExecutor = dependencies.requestExecutor ? dependencies.requestExecutor : sharedHttpClient();
    // The default is wrapped in a lambda, so each call asks DeviceIdentity::current, which returns
    // the process-wide cached value.
    state_->deviceID = dependencies.deviceID ? dependencies.deviceID : [] { return DeviceIdentity::current(); };
    // The bundle's version is read once, here; a later change to the bundle does not reach
    // submissions.
    state_->appVersion = FeedbackAppVersion::from(dependencies.bundle ? *dependencies.bundle : BundleInfo::main());
    state_->clock = dependencies.clock ? dependencies.clock : SystemClock::shared();
}

FeatureRequestCollectionService::~FeatureRequestCollectionService() = default;

// The getters read the subjects' current values, so they match what the publishers last sent.
bool FeatureRequestCollectionService::isCollectionCompleted(const QString& key) const { return state_->completed.value().count(key) > 0; }
bool FeatureRequestCollectionService::isSubmittingCollection(const QString& key) const { return state_->submitting.value().count(key) > 0; }
bool FeatureRequestCollectionService::isSubmittingEvergreenFeedback() const { return state_->submittingEvergreen.value(); }
std::optional<FeatureRequestCampaign> FeatureRequestCollectionService::activeCampaign() const { return state_->campaign.value(); }
std::set<QString> FeatureRequestCollectionService::completedCollectionKeys() const { return state_->completed.value(); }
std::set<QString> FeatureRequestCollectionService::submittingCollectionKeys() const { return state_->submitting.value(); }

Publisher<std::set<QString>> FeatureRequestCollectionService::completedCollectionKeysPublisher() const { return state_->completed; }
Publisher<std::set<QString>> FeatureRequestCollectionService::submittingCollectionKeysPublisher() const { return state_->submitting; }
Publisher<bool> FeatureRequestCollectionService::isSubmittingEvergreenFeedbackPublisher() const { return state_->submittingEvergreen; }
Publisher<std::optional<FeatureRequestCampaign>> FeatureRequestCollectionService::activeCampaignPublisher() const {
    return state_->campaign;
}

// The user counts as signed in only when authenticated with both a user and a session present. The
// key is then "user:" plus the lower-case id, and the token is the session's access token.
// Otherwise a device "abc" gets the key "anon:abc" and the project's key as token, or an empty
// token when there is no configuration.
FeatureRequestSubmitterContext FeatureRequestCollectionService::submitterContext(const authflow::AuthState& authState) const {
    FeatureRequestSubmitterContext context;
    context.deviceID = state_->deviceID();
    if (authState.isAuthenticated() && authState.user() && authState.session()) {
        context.submitterKey = QStringLiteral("user:") + stored::uuidLowerText(authState.user()->id);
        context.userID = authState.user()->id;
        context.userEmail = authState.user()->email;
        context.authorizationToken = authState.session()->accessToken;
        context.isAuthenticated = true;
    } else {
        context.submitterKey = QStringLiteral("anon:") + context.deviceID;
        context.authorizationToken = state_->projectConfiguration ? state_->projectConfiguration->supabaseKey : QString();
    }
    return context;
}

void FeatureRequestCollectionService::refreshActiveCampaign(const authflow::AuthState& authState, Done done) {
    const auto context = submitterContext(authState);
    auto state = state_;
    auto finish = [done] {
        if (done) done();
    };
    // Without a backend configuration the campaign is cleared and done runs at once.
    if (!state->projectConfiguration) {
        state->campaign.send(std::nullopt);
        finish();
        return;
    }
    const auto request = feedbackwire::activeCampaignRequest(*state->projectConfiguration, context);
    // When no request can be built, the previous campaign is kept; the failure is only logged.
    if (!request) {
        qCCritical(lcFeedback).noquote() << "Feature request campaign refresh failed:" << backendrequest::badURLDescription;
        finish();
        return;
    }
    std::weak_ptr<State> weak = state;
    state->perform(*request, [weak, finish](std::optional<FeedbackError> error, const QByteArray& body) {
        auto state = weak.lock();
        if (!state) return;
        // A decoding failure joins the same error path as transport and status failures.
        std::optional<FeatureRequestCampaign> campaign;
        if (!error) {
            try {
                campaign = feedbackwire::decodeActiveCampaign(body);
            } catch (const DecodingError& decoding) {
                error = FeedbackError(FeedbackError::Kind::decoding, decoding.description());
            }
        }
        // Success publishes the decoded value, which may be none. A 404 clears it. Any other error
        // leaves the last known campaign in place.
        if (!error) {
            state->campaign.send(std::move(campaign));
        } else if (isNotFound(*error)) {
            qCDebug(lcFeedback) << "Feedback campaign endpoint not available yet during refresh.";
            state->campaign.send(std::nullopt);
        } else {
            qCCritical(lcFeedback).noquote() << "Feature request campaign refresh failed:" << error->localizedDescription();
        }
        finish();
    });
}

void FeatureRequestCollectionService::refreshCompletion(const QString& collectionKey, const authflow::AuthState& authState, Done done) {
    const auto context = submitterContext(authState);
    auto state = state_;
    auto finish = [done] {
        if (done) done();
    };
    // The checks run from cheapest to dearest: the local record under this submitter's key, then a
    // signed-out answer, then the anonymous record of this device, and finally the backend.
    if (state->localCompletion(collectionKey, context.submitterKey)) {
        state->update(state->completed, collectionKey, true);
        finish();
        return;
    }
    // A signed-out user with no local record is marked not completed and never queried remotely.
    if (!context.isAuthenticated) {
        state->update(state->completed, collectionKey, false);
        finish();
        return;
    }
    // A campaign answered on this device while signed out counts for the user.
    if (state->localCompletion(collectionKey, QStringLiteral("anon:") + context.deviceID)) {
        state->update(state->completed, collectionKey, true);
        finish();
        return;
    }
    if (!state->projectConfiguration) {
        state->update(state->completed, collectionKey, false);
        finish();
        return;
    }
    const auto request = feedbackwire::presenceRequest(*state->projectConfiguration, collectionKey, context);
    if (!request) {
        qCCritical(lcFeedback).noquote() << "Feature request completion refresh failed:" << backendrequest::badURLDescription;
        finish();
        return;
    }
    std::weak_ptr<State> weak = state;
    // The context is captured by value, so the record saved later carries the identity as it was
    // when the refresh started.
    state->perform(*request, [weak, finish, collectionKey, context](std::optional<FeedbackError> error, const QByteArray& body) {
        auto state = weak.lock();
        if (!state) return;
        bool exists = false;
        if (!error) {
            try {
                exists = feedbackwire::decodePresence(body);
            } catch (const DecodingError& decoding) {
                error = FeedbackError(FeedbackError::Kind::decoding, decoding.description());
            }
        }
        // On any error the completed set is left as it was.
        if (error) {
            if (isNotFound(*error)) {
                qCDebug(lcFeedback) << "Feature request collection endpoint not available yet during refresh.";
            } else {
                qCCritical(lcFeedback).noquote() << "Feature request completion refresh failed:" << error->localizedDescription();
            }
        } else if (exists) {
            // Saving a backend-confirmed completion lets the next refresh stop at the first local
            // check.
            try {
                state->storage->saveFeatureRequestCollectionCompletion(state->completionRecord(collectionKey, context));
            } catch (const std::exception&) {
                // The backend knows the answer; the local copy is only a shortcut.
            }
            state->update(state->completed, collectionKey, true);
        } else {
            state->update(state->completed, collectionKey, false);
        }
        finish();
    });
}

void FeatureRequestCollectionService::submitCollection(const QString& collectionKey, const QString& feedbackText,
                                                       const std::set<QString>& requestedFeatures,
                                                       const authflow::AuthState& authState, SubmitDone done) {
    auto finish = [done](std::optional<FeedbackError> error) {
        if (done) done(std::move(error));
    };
    // Text is trimmed and features sorted, so the same choices always go out in the same order.
    // For example, "  " with no features fails with emptySubmission before any subject changes.
    const QString text = feedbackText.trimmed();
    QStringList features(requestedFeatures.begin(), requestedFeatures.end());
    features.sort();
    if (text.isEmpty() && features.isEmpty()) return finish(FeatureRequestCollectionError::emptySubmission());
    auto state = state_;
    if (!state->projectConfiguration) return finish(FeatureRequestCollectionError::configurationMissing());

    const auto context = submitterContext(authState);
    // The key is marked as submitting before the request is built. Every exit after this point
    // clears it again.
    state->update(state->submitting, collectionKey, true);

    FeatureRequestCollectionSubmission submission;
    submission.collectionKey = collectionKey;
    submission.sender = state->sender(context);
    // Empty text leaves feedbackText unset rather than sending an empty string.
    if (!text.isEmpty()) submission.feedbackText = text;
    submission.requestedFeatures = features;

    const auto request = feedbackwire::upsertSubmissionRequest(*state->projectConfiguration, submission, context);
    if (!request) {
        state->update(state->submitting, collectionKey, false);
        return finish(FeedbackError(FeedbackError::Kind::badURL, backendrequest::badURLDescription));
    }
    std::weak_ptr<State> weak = state;
    // The response body is not used; only success or failure matters.
    state->perform(*request, [weak, finish, collectionKey, context](std::optional<FeedbackError> error, const QByteArray&) {
        auto state = weak.lock();
        if (!state) return;
        if (error) {
            state->update(state->submitting, collectionKey, false);
            return finish(std::move(error));
        }
        // If the backend accepted the submission but the local save throws, the caller gets a
        // storage error and the key is not marked completed.
        try {
            state->storage->saveFeatureRequestCollectionCompletion(state->completionRecord(collectionKey, context));
        } catch (const std::exception& storeError) {
            state->update(state->submitting, collectionKey, false);
            return finish(FeedbackError(FeedbackError::Kind::storage, QString::fromUtf8(storeError.what())));
        }
        // completed is set before submitting is cleared, so an observer never sees the key absent
        // from both sets between the two sends.
        state->update(state->completed, collectionKey, true);
        state->update(state->submitting, collectionKey, false);
        finish(std::nullopt);
    });
}

// Uses a single flag for all evergreen submissions rather than a per-key set.
void FeatureRequestCollectionService::submitEvergreenFeedback(const QString& message, const authflow::AuthState& authState,
                                                              SubmitDone done) {
    auto finish = [done](std::optional<FeedbackError> error) {
        if (done) done(std::move(error));
    };
    const QString text = message.trimmed();
    if (text.isEmpty()) return finish(FeatureRequestCollectionError::emptySubmission());
    auto state = state_;
    if (!state->projectConfiguration) return finish(FeatureRequestCollectionError::configurationMissing());

    const auto context = submitterContext(authState);
    state->submittingEvergreen.send(true);

    EvergreenFeedbackSubmission submission;
    submission.sender = state->sender(context);
    submission.messageText = text;

    const auto request = feedbackwire::evergreenFeedbackRequest(*state->projectConfiguration, submission, context);
    if (!request) {
        state->submittingEvergreen.send(false);
        return finish(FeedbackError(FeedbackError::Kind::badURL, backendrequest::badURLDescription));
    }
    std::weak_ptr<State> weak = state;
    state->perform(*request, [weak, finish](std::optional<FeedbackError> error, const QByteArray&) {
        auto state = weak.lock();
        if (!state) return;
        // The flag is cleared before the completion runs, so code in the completion already reads
        // isSubmittingEvergreenFeedback as false.
        state->submittingEvergreen.send(false);
        finish(std::move(error));
    });
}

}  // namespace alignetta
