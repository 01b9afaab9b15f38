/*
 * Exercises the Feedback settings section against a real FeatureRequestCollectionService whose
 * HTTP calls go to a loopback server with canned replies. The fixture builds the service with an
 * in-memory completion store, a fixed device ID and a manual clock. Campaign tests first run
 * refreshActiveCampaign against a GET reply and then create the section, so the section opens on
 * the campaign card. Sends post to the feedback or collection path. Tests then use
 * processEventsUntil to wait for the section to swap cards or for the busy state to end, and
 * inspect the recorded requests. Several steps also write PNG renderings.
 */
#include "views/settings/FeedbackSettingsSection.h"

#include "RenderToPng.h"
#include "online/FeatureRequestCollectionService.h"
#include "platform/Scheduler.h"
#include "support/LoopbackHttpServer.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>

using namespace alignetta;
using namespace alignetta::settings;
using authflow::AuthState;
using test::LoopbackResponse;
using test::processEventsUntil;
using Content = FeedbackSettingsModel::Content;

namespace {

// Lookups scan every saved record and return the first whose collection key and submitter both
// match. Saving only appends, so a duplicate save leaves two records and the lookup returns the
// earlier one.
class MemoryCompletions final : public FeatureRequestCompletionStore {
public:
    std::optional<FeatureRequestCollectionCompletion> featureRequestCollectionCompletion(const QString& key,
                                                                                         const QString& submitter) override {
        for (const auto& record : records)
            if (record.collectionKey == key && record.submitterKey == submitter) return record;
        return std::nullopt;
    }
    void saveFeatureRequestCollectionCompletion(const FeatureRequestCollectionCompletion& completion) override {
        records.push_back(completion);
    }
    std::vector<FeatureRequestCollectionCompletion> records;
};

// server.respond keys its canned replies by method and by one of these paths, all under the /base/
// root the service is built with.
const QString feedbackPath = QStringLiteral("/base/rest/v1/alignetta_feedback_messages");
const QString campaignsPath = QStringLiteral("/base/rest/v1/alignetta_feedback_campaigns");
const QString answersPath = QStringLiteral("/base/rest/v1/alignetta_feature_request_collections");

// Builds a one-row campaign list for round-1 with optionCount ideas: ids idea-0 upward and titles
// Idea number 1 upward, each with literal <b> markup. helper is spliced in raw, so callers pass a
// quoted JSON string or null. With optionCount 2 the options are idea-0 and idea-1, and the comma
// is skipped before the first.
QByteArray campaignRow(const char* helper, int optionCount) {
    QByteArray options;
    for (int i = 0; i < optionCount; ++i)
        options += QByteArray(i ? "," : "") + "{\"id\":\"idea-" + QByteArray::number(i) + "\",\"title\":\"Idea number " +
                   QByteArray::number(i + 1) + " <b>as written</b>\"}";
    return QByteArray("[{\"collection_key\":\"round-1\",\"title\":\"What should come next?\",\"prompt_text\":\"Pick the "
                      "ideas you would use.\",\"helper_text\":") +
           helper + ",\"options_json\":[" + options + "]}]";
}

// The Feedback section over the real feedback service, talking to a backend
// on loopback.
class FeedbackFixture : public ::testing::Test {
protected:
    // The service gets the server's /base/ URL, a public key, a fixed device ID and a
    // ManualScheduler clock that does not advance by itself.
    FeedbackFixture() {
        FeatureRequestCollectionService::Dependencies d;
        d.deviceID = [] { return QStringLiteral("device-1"); };
        d.bundle = &bundle;
        d.clock = std::make_shared<ManualScheduler>();
        service = std::make_unique<FeatureRequestCollectionService>(
            completions, AuthProjectConfiguration{server.url("/base/"), "public-key"}, d);
    }

    // The default is a quoted helper text and three ideas, the campaign most tests open.
    void openCampaign(const char* helper = "\"Choose as many as you like.\"", int options = 3) {
        refreshCampaign(campaignRow(helper, options));
    }

    // The refresh the application runs, answered with these campaign rows.
    void refreshCampaign(const QByteArray& rows) {
        server.respond("GET", campaignsPath, LoopbackResponse::json(200, rows));
        bool done = false;
        // The callback flips done, and the event loop is pumped until it fires, since the reply
        // arrives asynchronously.
        service->refreshActiveCampaign(AuthState::signedOut(), [&] { done = true; });
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        // Fails if the refresh left no active campaign.
        ASSERT_TRUE(service->activeCampaign());
    }

    // Each call builds a fresh section from the service's current state, which is how later tests
    // model leaving and returning to the tab.
    std::unique_ptr<FeedbackSettingsSection> makeSection() {
        auto section = std::make_unique<FeedbackSettingsSection>(*service, [] { return AuthState::signedOut(); });
        section->resize(520, 420);
        return section;
    }

    void render(QWidget& widget, const QString& name) {
        widget.adjustSize();
        // Width stays 520 while height fits the content but never drops below 200 before the PNG
        // is written.
        widget.resize(520, std::max(widget.height(), 200));
        test::renderToPng(widget, name);
    }

    test::LoopbackHttpServer server;
    BundleInfo bundle{QJsonObject{{"CFBundleShortVersionString", "0.1.0"}, {"CFBundleVersion", "12"}}, {}};
    // Shared with the service, so saved completions land in records here.
    std::shared_ptr<MemoryCompletions> completions = std::make_shared<MemoryCompletions>();
    std::unique_ptr<FeatureRequestCollectionService> service;
};

TEST_F(FeedbackFixture, BlankTextKeepsThePlaceholderAndTheButtonDisabled) {
    auto section = makeSection();
    EvergreenFeedbackCard* card = section->evergreenCard();
    ASSERT_TRUE(card);
    // Spaces, tabs and newlines alone count as blank, while padded text is enough to enable
    // sending.
    for (const QString text : {"", "   ", " \n\t \n"}) {
        card->editor()->setPlainText(text);
        EXPECT_TRUE(card->showsPlaceholder()) << text.toStdString();
        EXPECT_FALSE(card->sendButton()->isEnabled()) << text.toStdString();
    }
    card->editor()->setPlainText(QStringLiteral("  More charts  "));
    EXPECT_FALSE(card->showsPlaceholder());
    EXPECT_TRUE(card->sendButton()->isEnabled());
}

TEST_F(FeedbackFixture, SendingShowsProgressThenTheConfirmation) {
    LoopbackResponse slow = LoopbackResponse::text(201, "");
    // The 200 ms delay keeps the request in flight long enough to observe the busy button before
    // the reply is handled.
    slow.delayMs = 200;
    server.respond("POST", feedbackPath, slow);
    auto section = makeSection();
    section->evergreenCard()->editor()->setPlainText(QStringLiteral("\n Love the reminders "));
    section->evergreenCard()->sendButton()->click();

    ASSERT_TRUE(section->evergreenCard());
    EXPECT_TRUE(section->evergreenCard()->sendButton()->isBusy());
    EXPECT_FALSE(section->evergreenCard()->sendButton()->isEnabled());
    EXPECT_TRUE(section->evergreenCard()->editor()->isEnabled());  // still editable

    // When the reply arrives, the section swaps the card for a confirmation view.
    ASSERT_TRUE(processEventsUntil([&] { return section->confirmation() != nullptr; }));
    EXPECT_EQ(section->model().content(), Content::confirmation);
    const auto labels = section->confirmation()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* label : labels) texts << label->text();
    EXPECT_TRUE(texts.contains("Feedback received"));
    EXPECT_TRUE(texts.contains("Thanks. We saved your feedback."));
    ASSERT_EQ(server.requests().size(), 1u);
    // The posted message is trimmed of its leading newline and spaces.
    EXPECT_TRUE(server.requests()[0].body.contains("\"message_text\":\"Love the reminders\""));
    render(*section, QStringLiteral("feedback-confirmation.png"));

    // Leaving the tab and coming back shows an empty card again.
    section = makeSection();
    // The confirmation belonged to the old section, and the new one starts with an empty card.
    ASSERT_TRUE(section->evergreenCard());
    EXPECT_EQ(section->evergreenCard()->editor()->toPlainText(), "");
}

TEST_F(FeedbackFixture, AServerErrorShowsItsMessageAndKeepsTheText) {
    server.respond("POST", feedbackPath, LoopbackResponse::text(503, ""));
    auto section = makeSection();
    EvergreenFeedbackCard* card = section->evergreenCard();
    card->editor()->setPlainText(QStringLiteral("The reminder came too early"));
    card->sendButton()->click();
    // The wait is on the busy flag, because a failure keeps the same card.
    ASSERT_TRUE(processEventsUntil([&] { return !card->sendButton()->isBusy(); }));
    EXPECT_TRUE(card->errorLine()->isVisibleTo(section.get()));
    // The error line reports the status of the failed reply.
    EXPECT_EQ(card->errorLine()->text(), "Feedback submission failed with status 503.");
    EXPECT_EQ(card->editor()->toPlainText(), "The reminder came too early");
    EXPECT_TRUE(card->sendButton()->isEnabled());
    render(*section, QStringLiteral("feedback-error.png"));

    // The next send clears the line first; a success removes the card.
    server.respond("POST", feedbackPath, LoopbackResponse::text(201, ""));
    card->sendButton()->click();
    // Checked right after the click, before any reply is processed, so the line is hidden
    // synchronously when sending starts.
    EXPECT_FALSE(card->errorLine()->isVisibleTo(section.get()));
    ASSERT_TRUE(processEventsUntil([&] { return section->confirmation() != nullptr; }));
}

TEST_F(FeedbackFixture, ACampaignCardTakesPrecedenceUntilItIsAnswered) {
    openCampaign();
    auto section = makeSection();
    // With an active campaign the section shows the campaign card instead of the evergreen one.
    FeatureRequestCollectionCard* card = section->campaignCard();
    ASSERT_TRUE(card);
    ASSERT_EQ(card->tiles().size(), 3u);
    EXPECT_FALSE(card->sendButton()->isEnabled());
    card->tiles()[0]->click();
    card->tiles()[2]->click();
    card->tiles()[2]->click();  // twice: unselected again
    card->tiles()[1]->click();
    // Clicks on tiles 0, 2, 2 and 1 toggle: tile 2 goes on then off, leaving idea-0 and idea-1.
    EXPECT_EQ(section->model().selectedOptionIDs(), (std::set<QString>{"idea-0", "idea-1"}));
    EXPECT_TRUE(card->sendButton()->isEnabled());
    render(*section, QStringLiteral("feedback-campaign.png"));

    // A failure keeps the choice and shows the status.
    server.respond("POST", answersPath, LoopbackResponse::text(500, ""));
    card->sendButton()->click();
    // Busy is checked immediately, before the 500 reply is processed.
    EXPECT_TRUE(card->sendButton()->isBusy());
    ASSERT_TRUE(processEventsUntil([&] { return !card->sendButton()->isBusy(); }));
    EXPECT_EQ(card->statusLine()->text(), "Feedback submission failed with status 500.");
    EXPECT_EQ(section->model().selectedOptionIDs().size(), 2u);

    server.respond("POST", answersPath, LoopbackResponse::text(201, ""));
    card->sendButton()->click();
    // After a successful answer the section falls back to the evergreen card, and the service
    // records round-1 as completed.
    ASSERT_TRUE(processEventsUntil([&] { return section->evergreenCard() != nullptr; }));
    EXPECT_TRUE(service->isCollectionCompleted("round-1"));
    const QByteArray body = server.requests().back().body;
    // The selected ids are posted as the requested_features array.
    EXPECT_TRUE(body.contains("\"requested_features\":[\"idea-0\",\"idea-1\"]")) << body.toStdString();

    // Later visits keep offering free text while the campaign is answered.
    section = makeSection();
    EXPECT_TRUE(section->evergreenCard());
}

TEST_F(FeedbackFixture, ACampaignWithoutIdeasCanNeverBeSent) {
    // A campaign with null helper text and no options still gets its card, but with nothing to
    // select the button stays disabled.
    openCampaign("null", 0);
    auto section = makeSection();
    ASSERT_TRUE(section->campaignCard());
    EXPECT_TRUE(section->campaignCard()->tiles().empty());
    EXPECT_FALSE(section->campaignCard()->sendButton()->isEnabled());
}

TEST_F(FeedbackFixture, ACardThatLeavesThePageLosesItsTextOrChoice) {
    auto section = makeSection();
    section->evergreenCard()->editor()->setPlainText(QStringLiteral("half a thought"));
    // The open section follows service refreshes: the arriving campaign replaces the evergreen
    // card and its typed text.
    openCampaign();  // a sign-in change refreshed the campaign
    ASSERT_TRUE(section->campaignCard());
    section->campaignCard()->tiles()[0]->click();

    // A 404 on the next campaigns GET removes the campaign, so the section returns to an empty
    // evergreen card with the selection cleared.
    server.respond("GET", campaignsPath, LoopbackResponse::text(404, ""));
    bool done = false;
    service->refreshActiveCampaign(AuthState::signedOut(), [&] { done = true; });
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    ASSERT_TRUE(section->evergreenCard());
    EXPECT_EQ(section->evergreenCard()->editor()->toPlainText(), "");
    EXPECT_TRUE(section->model().selectedOptionIDs().empty());
}

// Same collection_key with new texts: the card rebuilds its labels and tiles from the refreshed
// row, and the selection keeps only ids still offered.
TEST_F(FeedbackFixture, ARefreshedCampaignUnderTheSameKeyShowsItsNewTextsAndIdeas) {
    openCampaign();
    auto section = makeSection();
    section->campaignCard()->tiles()[0]->click();  // idea-0
    section->campaignCard()->tiles()[2]->click();  // idea-2

    // The same round reworded: idea-0 renamed, idea-2 gone, idea-9 new.
    refreshCampaign(R"([{"collection_key":"round-1","title":"What next, really?","prompt_text":"Pick again.",)"
                    R"("helper_text":null,"options_json":[{"id":"idea-0","title":"Calmer reminders"},)"
                    R"({"id":"idea-1","title":"Idea number 2"},{"id":"idea-9","title":"Weekly report"}]}])");
    FeatureRequestCollectionCard* card = section->campaignCard();
    ASSERT_TRUE(card);
    QStringList texts;
    for (QLabel* label : card->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.contains("What next, really?")) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains("Pick again."));
    EXPECT_FALSE(texts.contains("What should come next?"));
    EXPECT_FALSE(texts.contains("Choose as many as you like."));
    QStringList tiles;
    for (QAbstractButton* tile : card->tiles()) tiles << tile->text();
    // Tiles follow the refreshed options in order, and the <b> markup of the old titles is gone
    // with them.
    EXPECT_EQ(tiles, (QStringList{"Calmer reminders", "Idea number 2", "Weekly report"}));
    // The chosen idea that is still offered stays chosen; the dropped one goes.
    EXPECT_EQ(section->model().selectedOptionIDs(), (std::set<QString>{"idea-0"}));
    // The one remaining choice is enough to enable sending.
    EXPECT_TRUE(card->sendButton()->isEnabled());
    render(*section, QStringLiteral("feedback-campaign-refreshed.png"));

    server.respond("POST", answersPath, LoopbackResponse::text(201, ""));
    card->sendButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return section->evergreenCard() != nullptr; }));
    const QByteArray body = server.requests().back().body;
    // Only idea-0 is posted, since idea-2 vanished with its option.
    EXPECT_TRUE(body.contains("\"requested_features\":[\"idea-0\"]")) << body.toStdString();
}

// idea-1 is chosen, then a refresh offers only idea-0, so no selected id remains and the button is
// disabled although a tile exists.
TEST_F(FeedbackFixture, ACampaignThatDropsEveryChosenIdeaCannotBeSent) {
    openCampaign();
    auto section = makeSection();
    section->campaignCard()->tiles()[1]->click();  // idea-1
    refreshCampaign(campaignRow("null", 1));        // only idea-0 is left
    ASSERT_TRUE(section->campaignCard());
    EXPECT_EQ(section->campaignCard()->tiles().size(), 1u);
    EXPECT_TRUE(section->model().selectedOptionIDs().empty());
    EXPECT_FALSE(section->campaignCard()->sendButton()->isEnabled());
}

// The submission is carried by the service and not by the section. Destroying the section while
// the 100 ms reply is pending still lets the service finish and mark round-1 completed.
TEST_F(FeedbackFixture, ASendOutlivesThePage) {
    openCampaign();
    LoopbackResponse slow = LoopbackResponse::text(201, "");
    slow.delayMs = 100;
    server.respond("POST", answersPath, slow);
    auto section = makeSection();
    section->campaignCard()->tiles()[1]->click();
    section->campaignCard()->sendButton()->click();
    section.reset();  // the user left the Feedback tab
    // isSubmittingCollection turns false once the reply has been handled.
    ASSERT_TRUE(processEventsUntil([&] { return !service->isSubmittingCollection("round-1"); }));
    EXPECT_TRUE(service->isCollectionCompleted("round-1"));
}

}  // namespace
