/*
 * Builds the backend requests for feature-request campaigns and free-text feedback, and decodes
 * their answers. Each submission's toJson writes its own keys, then has FeedbackSender::writeTo
 * add the shared sender keys into the same object. The post requests wrap that one object in a
 * compact JSON array as the body. The submitter context supplies the authorization token for every
 * request, and supplies the submitter key and the signed-in flag where a request filters or merges
 * on them. Decoding reads a JSON array of rows and throws DecodingError on a malformed body.
 */
#include "online/FeedbackWire.h"

#include "model/DecodingError.h"
#include "model/JsonDecoding.h"
#include "online/BackendRequest.h"
#include "online/BackendTimestamp.h"
#include "platform/StoredForms.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace alignetta {

namespace {

// An empty optional leaves the key out entirely, so the backend sees no key rather than a JSON
// null.
void insertIfPresent(QJsonObject& object, const char* key, const std::optional<QString>& value) {
    if (value) object.insert(QLatin1String(key), *value);
}

// Every post body is a compact JSON array holding just this one row.
QByteArray oneObjectArray(const QJsonObject& object) {
    return QJsonDocument(QJsonArray{object}).toJson(QJsonDocument::Compact);
}

}  // namespace

void FeedbackSender::writeTo(QJsonObject& object) const {
    object.insert("submitter_key", submitterKey);
    // user_id is written only when userID is set, as upper-case UUID text; submitter_key is always
    // written.
    if (userID) object.insert("user_id", stored::uuidUpperText(*userID));
    insertIfPresent(object, "user_email", userEmail);
    object.insert("device_id", deviceID);
    object.insert("device_type", deviceType);
    object.insert("platform", platform);
    object.insert("is_authenticated", isAuthenticated);
    object.insert("submitted_at", backendTimestampFormatter::string(submittedAt));
    insertIfPresent(object, "app_version", appVersion);
    insertIfPresent(object, "build_number", buildNumber);
}

QJsonObject FeatureRequestCollectionSubmission::toJson() const {
    QJsonObject object{{"collection_key", collectionKey},
                       {"requested_features", QJsonArray::fromStringList(requestedFeatures)}};
    // Sender keys go into the same object after the submission's own keys, and no names are
    // shared, so nothing is overwritten.
    sender.writeTo(object);
    insertIfPresent(object, "feedback_text", feedbackText);
    return object;
}

QJsonObject EvergreenFeedbackSubmission::toJson() const {
    QJsonObject object{{"message_text", messageText}};
    sender.writeTo(object);
    return object;
}

FeedbackAppVersion FeedbackAppVersion::from(const BundleInfo& bundle) {
    return {bundle.string(infokeys::shortVersion), bundle.string(infokeys::buildNumber)};
}

namespace feedbackwire {

// Asks for at most one active macOS campaign, the most recently updated, using eq. filters; only
// the token is taken from the context.
std::optional<HttpRequest> activeCampaignRequest(const AuthProjectConfiguration& configuration,
                                                 const FeatureRequestSubmitterContext& context) {
    return backendrequest::get(configuration, campaignsPath,
                               {{"select", "collection_key,title,prompt_text,helper_text,options_json"},
                                {"is_active", "eq.true"},
                                {"platform", "eq.macOS"},
                                {"order", "updated_at.desc"},
                                {"limit", "1"}},
                               context.authorizationToken);
}

// Checks whether this submitter already answered the collection by asking for one id matching both
// keys; decodePresence turns the answer into a bool.
std::optional<HttpRequest> presenceRequest(const AuthProjectConfiguration& configuration, const QString& collectionKey,
                                           const FeatureRequestSubmitterContext& context) {
    return backendrequest::get(configuration, collectionsPath,
                               {{"select", "id"},
                                {"collection_key", "eq." + collectionKey},
                                {"submitter_key", "eq." + context.submitterKey},
                                {"limit", "1"}},
                               context.authorizationToken);
}

std::optional<HttpRequest> upsertSubmissionRequest(const AuthProjectConfiguration& configuration,
                                                   const FeatureRequestCollectionSubmission& submission,
                                                   const FeatureRequestSubmitterContext& context) {
    backendrequest::QueryItems items;
    // Only a signed-in submitter sends on_conflict with merge-duplicates, so a repeated answer for
    // the same collection and submitter key replaces the earlier row; an anonymous answer is a
    // plain insert.
    if (context.isAuthenticated) items.append({QStringLiteral("on_conflict"), QStringLiteral("collection_key,submitter_key")});
    return backendrequest::post(configuration, collectionsPath, items, context.authorizationToken,
                                context.isAuthenticated ? "resolution=merge-duplicates,return=minimal" : "return=minimal",
                                oneObjectArray(submission.toJson()));
}

std::optional<HttpRequest> evergreenFeedbackRequest(const AuthProjectConfiguration& configuration,
                                                    const EvergreenFeedbackSubmission& submission,
                                                    const FeatureRequestSubmitterContext& context) {
    return backendrequest::post(configuration, messagesPath, {}, context.authorizationToken, "return=minimal",
                                oneObjectArray(submission.toJson()));
}

// Every row is decoded, so a malformed later row still throws DecodingError, but only the first
// row is kept; an empty array yields none.
std::optional<FeatureRequestCampaign> decodeActiveCampaign(const QByteArray& body) {
    const QJsonArray rows = jsondecoding::array(body);
    std::optional<FeatureRequestCampaign> first;
    for (const QJsonValue& row : rows) {
        FeatureRequestCampaign campaign = FeatureRequestCampaign::fromJson(jsondecoding::object(row));
        if (!first) first = std::move(campaign);
    }
    return first;
}

// Each returned id must parse as a UUID, or a data-corrupted DecodingError is thrown; the result
// only says whether any row came back.
bool decodePresence(const QByteArray& body) {
    const QJsonArray rows = jsondecoding::array(body);
    for (const QJsonValue& row : rows) {
        const QString id = jsondecoding::requiredString(jsondecoding::object(row), QStringLiteral("id"));
        if (!stored::uuidFromText(id)) {
            throw DecodingError(DecodingError::Kind::dataCorrupted, QStringLiteral("id"),
                                QStringLiteral("Attempted to decode UUID from invalid UUID string."));
        }
    }
    return !rows.isEmpty();
}

}  // namespace feedbackwire

}  // namespace alignetta
