/*
 * Checks JSON decoding of feature request campaigns and the equality rules of their options.
 * fromJson needs collection_key, title, prompt_text and an options_json array of {id, title}
 * string objects, and throws DecodingError otherwise. helper_text is optional, and toJson leaves
 * it out when it is absent, so a campaign survives a toJson/fromJson round trip.
 */
#include "model/DecodingError.h"
#include "model/FeatureRequest.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

#include <unordered_set>

using namespace alignetta;

namespace {
// An input that is not a JSON object yields an empty object here, which the decoder then rejects.
QJsonObject parse(const char* json) { return QJsonDocument::fromJson(json).object(); }
}  // namespace

TEST(FeatureRequestCampaign, DecodesWithAndWithoutHelperText) {
    // A missing helper_text and an explicit null both decode to absent.
    for (const char* json : {R"({"collection_key":"k","title":"T","prompt_text":"P","options_json":[]})",
                             R"({"collection_key":"k","title":"T","prompt_text":"P","helper_text":null,
                                 "options_json":[]})"}) {
        const auto campaign = FeatureRequestCampaign::fromJson(parse(json));
        EXPECT_FALSE(campaign.helperText.has_value());
        EXPECT_TRUE(campaign.options.empty());
        EXPECT_FALSE(campaign.toJson().contains("helper_text"));
    }
    const auto campaign = FeatureRequestCampaign::fromJson(
        parse(R"({"collection_key":"k","title":"T","prompt_text":"P","helper_text":"H",
                  "options_json":[{"id":"a","title":"A"},{"id":"b","title":"B"}]})"));
    // The campaign's id is its collection_key.
    EXPECT_EQ(campaign.id(), "k");
    EXPECT_EQ(campaign.helperText, QString("H"));
    ASSERT_EQ(campaign.options.size(), 2u);
    EXPECT_EQ(campaign.options[1].id, "b");
    EXPECT_EQ(FeatureRequestCampaign::fromJson(campaign.toJson()).options, campaign.options);
}

TEST(FeatureRequestCampaign, RejectsMalformedCampaigns) {
    // These inputs lack collection_key, lack options_json, give options_json as a string instead
    // of an array, omit an option title, use a numeric option id, use a numeric title, or set
    // prompt_text to null. Each one must throw.
    for (const char* json : {
             R"({"title":"T","prompt_text":"P","options_json":[]})",
             R"({"collection_key":"k","title":"T","prompt_text":"P"})",
             R"({"collection_key":"k","title":"T","prompt_text":"P","options_json":"[]"})",
             R"({"collection_key":"k","title":"T","prompt_text":"P","options_json":[{"id":"a"}]})",
             R"({"collection_key":"k","title":"T","prompt_text":"P","options_json":[{"id":1,"title":"A"}]})",
             R"({"collection_key":"k","title":7,"prompt_text":"P","options_json":[]})",
             R"({"collection_key":"k","title":"T","prompt_text":null,"options_json":[]})",
         }) {
        EXPECT_THROW(FeatureRequestCampaign::fromJson(parse(json)), DecodingError) << json;
    }
}

TEST(FeatureRequestCampaignOption, EqualityAndHashUseIdAndTitle) {
    // a and b share an id but differ in title, so they are unequal. Equality and hashing use both
    // fields, so the set keeps a (equal to c) and b.
    const FeatureRequestCampaignOption a{"x", "One"}, b{"x", "Two"}, c{"x", "One"};
    EXPECT_NE(a, b);
    EXPECT_EQ(a, c);
    std::unordered_set<FeatureRequestCampaignOption> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
}
