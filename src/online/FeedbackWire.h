#pragma once

#include "model/FeatureRequest.h"
#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace alignetta {

// Who is sending feedback, computed afresh for every operation.
struct FeatureRequestSubmitterContext {
    QString submitterKey;  // "user:<lower-case id>" or "anon:<device id>"
    std::optional<QUuid> userID;
    std::optional<QString> userEmail;
    QString deviceID;
    QString deviceType = QStringLiteral("Mac");
    QString authorizationToken;  // access token when signed in, else the public key
    bool isAuthenticated = false;
};

// The sender fields that both submissions carry, in their wire order around
// each submission's own fields.
struct FeedbackSender {
    QString submitterKey;
    std::optional<QUuid> userID;  // written upper case as "user_id"
    std::optional<QString> userEmail;
    QString deviceID;
    QString deviceType;
    QString platform;
    bool isAuthenticated = false;
    QDateTime submittedAt;
    std::optional<QString> appVersion;
    std::optional<QString> buildNumber;

    // Absent values leave their keys out (never null).
    void writeTo(QJsonObject& object) const;
};

// One campaign answer on the wire.
struct FeatureRequestCollectionSubmission {
    QString collectionKey;
    FeedbackSender sender;
    std::optional<QString> feedbackText;
    QStringList requestedFeatures;  // ascending

    QJsonObject toJson() const;
};

// One free-text message on the wire.
struct EvergreenFeedbackSubmission {
    FeedbackSender sender;
    QString messageText;

    QJsonObject toJson() const;
};

// The application's version and build number when they are text.
struct FeedbackAppVersion {
    std::optional<QString> appVersion;
    std::optional<QString> buildNumber;
    static FeedbackAppVersion from(const BundleInfo& bundle);
};

namespace feedbackwire {

inline constexpr char campaignsPath[] = "/rest/v1/alignetta_feedback_campaigns";
inline constexpr char collectionsPath[] = "/rest/v1/alignetta_feature_request_collections";
inline constexpr char messagesPath[] = "/rest/v1/alignetta_feedback_messages";

// The four requests; none when the URL cannot be built from the base URL.
std::optional<HttpRequest> activeCampaignRequest(const AuthProjectConfiguration& configuration,
                                                 const FeatureRequestSubmitterContext& context);
std::optional<HttpRequest> presenceRequest(const AuthProjectConfiguration& configuration, const QString& collectionKey,
                                           const FeatureRequestSubmitterContext& context);
std::optional<HttpRequest> upsertSubmissionRequest(const AuthProjectConfiguration& configuration,
                                                   const FeatureRequestCollectionSubmission& submission,
                                                   const FeatureRequestSubmitterContext& context);
std::optional<HttpRequest> evergreenFeedbackRequest(const AuthProjectConfiguration& configuration,
                                                    const EvergreenFeedbackSubmission& submission,
                                                    const FeatureRequestSubmitterContext& context);

// Rows of the campaign read (throws DecodingError; an empty array gives none).
std::optional<FeatureRequestCampaign> decodeActiveCampaign(const QByteArray& body);
// Rows of the presence read: true when at least one row (throws DecodingError).
bool decodePresence(const QByteArray& body);

}  // namespace feedbackwire

}  // namespace alignetta
