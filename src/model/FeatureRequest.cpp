/*
 * Converts feature-request campaigns and their options between JSON objects and structs. Decoding
 * reads keys one at a time into a local value and returns it only after every key has passed. The
 * first bad key throws, so nothing partial escapes. Encoding writes the same keys back.
 */
#include "model/FeatureRequest.h"


#include "model/DecodingError.h"
#include "model/JsonDecoding.h"

#include <QJsonArray>

namespace alignetta {

using jsondecoding::requiredString;

FeatureRequestCampaignOption FeatureRequestCampaignOption::fromJson(const QJsonObject& object) {
    return {requiredString(object, QStringLiteral("id")), requiredString(object, QStringLiteral("title"))};
}

QJsonObject FeatureRequestCampaignOption::toJson() const {
    return {{QStringLiteral("id"), id}, {QStringLiteral("title"), title}};
}

FeatureRequestCampaign FeatureRequestCampaign::fromJson(const QJsonObject& object) {
    FeatureRequestCampaign campaign;
    campaign.collectionKey = requiredString(object, QStringLiteral("collection_key"));
    campaign.title = requiredString(object, QStringLiteral("title"));
    campaign.promptText = requiredString(object, QStringLiteral("prompt_text"));
    const QString helperKey = QStringLiteral("helper_text");
    // When optional yields a value, it is decoded as text under the same key, so a failure names
    // helper_text.
    if (const auto helper = jsondecoding::optional(object, helperKey)) campaign.helperText = jsondecoding::string(*helper, helperKey);
    const QString optionsKey = QStringLiteral("options_json");
    const QJsonValue options = jsondecoding::required(object, optionsKey);
    if (!options.isArray()) throw DecodingError::typeMismatch(optionsKey, QStringLiteral("Array"));
    for (const auto& element : options.toArray()) {
        // A bad element is reported under options_json without its position; an empty array is
        // accepted and gives no options.
        if (!element.isObject()) throw DecodingError::typeMismatch(optionsKey, QStringLiteral("Object"));
        campaign.options.push_back(FeatureRequestCampaignOption::fromJson(element.toObject()));
    }
    return campaign;
}

QJsonObject FeatureRequestCampaign::toJson() const {
    QJsonObject object{{QStringLiteral("collection_key"), collectionKey},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("prompt_text"), promptText}};
    // An absent helperText leaves the key out, matching the missing case that fromJson accepts.
    if (helperText) object.insert(QStringLiteral("helper_text"), *helperText);
    QJsonArray array;
    for (const auto& option : options) array.append(option.toJson());
    object.insert(QStringLiteral("options_json"), array);
    return object;
}

}  // namespace alignetta
