#pragma once

#include "model/RowCoding.h"
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

namespace alignetta {

// One selectable option of a feature-request campaign. JSON keys "id", "title".
struct FeatureRequestCampaignOption {
    QString id;  // also the value sent as a requested feature
    QString title;

    friend bool operator==(const FeatureRequestCampaignOption&, const FeatureRequestCampaignOption&) = default;

    // Throws DecodingError when a key is missing or not a text.
    static FeatureRequestCampaignOption fromJson(const QJsonObject& object);
    QJsonObject toJson() const;
};

// The active campaign as read from the backend's campaigns row. JSON keys
// "collection_key", "title", "prompt_text", "helper_text" (may be missing or
// null), "options_json" (an array of option objects, not a text).
struct FeatureRequestCampaign {
    QString collectionKey;
    QString title;
    QString promptText;
    std::optional<QString> helperText;
    std::vector<FeatureRequestCampaignOption> options;

    QString id() const { return collectionKey; }

    friend bool operator==(const FeatureRequestCampaign&, const FeatureRequestCampaign&) = default;

    // Decodes the whole campaign or throws DecodingError; never a partial one.
    static FeatureRequestCampaign fromJson(const QJsonObject& object);
    // Leaves "helper_text" out when there is none.
    QJsonObject toJson() const;
};

// The local record that one submitter answered one campaign; a row of
// `feature_request_collection_completions`, unique per (collectionKey,
// submitterKey).
struct FeatureRequestCollectionCompletion {
    static constexpr const char* databaseTableName = "feature_request_collection_completions";

    QUuid id;
    QString collectionKey;
    QString submitterKey;           // "user:<id>" or "anon:<device id>"
    std::optional<QString> userID;  // absent for an anonymous submitter
    QString deviceID;
    QString deviceType;
    QDateTime submittedAt;

    // The columns, one per field and named like it, in field order.
    template <typename Self, typename Visit>
    static void forEachField(Self& record, Visit&& visit) {
        visit("id", record.id);
        visit("collectionKey", record.collectionKey);
        visit("submitterKey", record.submitterKey);
        visit("userID", record.userID);
        visit("deviceID", record.deviceID);
        visit("deviceType", record.deviceType);
        visit("submittedAt", record.submittedAt);
    }

    // Row codec. Decoding is strict: a missing or NULL required column, a
    // value of the wrong form or an unknown enumeration text throws a
    // decoding DatabaseError.
    RecordValues rowValues() const { return rowcoding::encodeRecord(*this); }
    static FeatureRequestCollectionCompletion fromRow(const Row& row) { return rowcoding::decodeRecord<FeatureRequestCollectionCompletion>(row); }
};

}  // namespace alignetta

template <>
struct std::hash<alignetta::FeatureRequestCampaignOption> {
    std::size_t operator()(const alignetta::FeatureRequestCampaignOption& option) const noexcept {
        const std::size_t first = qHash(option.id);
        return first ^ (qHash(option.title) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
    }
};
