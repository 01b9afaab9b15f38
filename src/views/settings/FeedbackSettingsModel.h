#pragma once

#include "authflow/AuthModels.h"
#include "model/FeatureRequest.h"
#include "platform/Cancellable.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace alignetta {
class FeatureRequestCollectionService;
}

namespace alignetta::settings {

// The Feedback section's state and rules, apart from its widgets: which of
// the campaign card, the confirmation and the free-text card it shows, and
// each card's own state (typed text, chosen ideas, error line). A campaign
// refreshed under the same key keeps the chosen ideas it still offers.
//
// Nothing here fetches anything: the section follows the feature-request
// service's published state, which the application refreshes. State lives as
// long as the page shows the section; a card that leaves (the campaign
// opened or closed meanwhile) loses its typed text or choice. Sends are
// never cancelled; one that completes after the model is gone changes only
// the service. Main thread only.
class FeedbackSettingsModel : public QObject {
    Q_OBJECT
public:
    enum class Content { campaign, confirmation, evergreen };

    FeedbackSettingsModel(FeatureRequestCollectionService& service, std::function<authflow::AuthState()> authState,
                          QObject* parent = nullptr);
    ~FeedbackSettingsModel() override;

    Content content() const;

    // ---- free-text card ---------------------------------------------------------
    const QString& feedbackText() const { return feedbackText_; }
    void setFeedbackText(const QString& text);
    // The text is only white space and line breaks: the placeholder shows
    // and the button is disabled.
    bool isFeedbackBlank() const;
    bool isSendingFeedback() const;
    bool canSendFeedback() const { return !isSendingFeedback() && !isFeedbackBlank(); }
    const std::optional<QString>& feedbackError() const { return feedbackError_; }
    void submitFeedback();

    // ---- campaign card ----------------------------------------------------------
    // The campaign shown while content() is campaign.
    std::optional<FeatureRequestCampaign> campaign() const;
    const std::set<QString>& selectedOptionIDs() const { return selectedOptionIDs_; }
    bool isOptionSelected(const QString& id) const { return selectedOptionIDs_.count(id) > 0; }
    void toggleOption(const QString& id);
    bool isSendingCampaign() const;
    bool canSendCampaign() const { return !isSendingCampaign() && !selectedOptionIDs_.empty(); }
    // The red error line, else the green thanks after a send, else none.
    struct StatusLine {
        QString text;
        bool isError = false;
    };
    std::optional<StatusLine> campaignStatusLine() const;
    void submitCampaign();

    struct Texts {
        static QString shareFeedback() { return QStringLiteral("Share feedback"); }
        static QString placeholder() { return QStringLiteral("What feels off? What would make Alignetta better?"); }
        static QString sendFeedback() { return QStringLiteral("Send Feedback"); }
        static QString sendFeatureRequests() { return QStringLiteral("Send Feature Requests"); }
        static QString receivedTitle() { return QStringLiteral("Feedback received"); }
        static QString receivedCaption() { return QStringLiteral("Thanks. We saved your feedback."); }
        static QString campaignThanks() { return QStringLiteral("Thanks. We saved this feature request round."); }
    };

signals:
    // After anything the section shows changed.
    void changed();

private:
    void serviceChanged();
    // The chosen ideas that `campaign` still offers.
    std::set<QString> offeredSelection(const FeatureRequestCampaign& campaign) const;

    FeatureRequestCollectionService& service_;
    std::function<authflow::AuthState()> authState_;
    CancellableSet subscriptions_;

    bool didSubmitEvergreenFeedback_ = false;
    QString feedbackText_;
    std::optional<QString> feedbackError_;

    // The campaign the card shows, as last published.
    std::optional<FeatureRequestCampaign> shownCampaign_;
    std::set<QString> selectedOptionIDs_;
    std::optional<QString> campaignError_;
    bool didSubmitCampaign_ = false;
    Content lastContent_ = Content::evergreen;

    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace alignetta::settings
