/*
 * Holds the Feedback section's card state on top of the feature-request service. content() chooses
 * the card from the service and a local sent flag. serviceChanged re-evaluates it on each
 * publisher delivery, clears the state of a card that leaves and prunes campaign selections to the
 * ideas still offered. Submissions run through the service with callbacks that first check that
 * alive_ still exists. Each state change ends with changed().
 */
#include "views/settings/FeedbackSettingsModel.h"

#include "online/FeatureRequestCollectionService.h"

namespace alignetta::settings {

FeedbackSettingsModel::FeedbackSettingsModel(FeatureRequestCollectionService& service,
                                             std::function<authflow::AuthState()> authState, QObject* parent)
    : QObject(parent), service_(service), authState_(std::move(authState)) {
    // Recorded before subscribing, because serviceChanged compares against these values.
    lastContent_ = content();
    if (lastContent_ == Content::campaign) shownCampaign_ = campaign();
    // Each subscription delivers its current value at once; those first
    // deliveries change nothing.
    auto onChange = [this](const auto&) { serviceChanged(); };
    service_.activeCampaignPublisher().subscribe(onChange).store(subscriptions_);
    service_.completedCollectionKeysPublisher().subscribe(onChange).store(subscriptions_);
    service_.submittingCollectionKeysPublisher().subscribe(onChange).store(subscriptions_);
    service_.isSubmittingEvergreenFeedbackPublisher().subscribe(onChange).store(subscriptions_);
}

// Pending callbacks hold weak_ptr copies of alive_. Once this object, and with it alive_, is
// destroyed, they expire and the callbacks return without touching it.
FeedbackSettingsModel::~FeedbackSettingsModel() { *alive_ = false; }

FeedbackSettingsModel::Content FeedbackSettingsModel::content() const {
    // An active campaign wins unless its collection is already completed. Otherwise the evergreen
    // card shows, or its confirmation after a successful send.
    if (const auto active = service_.activeCampaign(); active && !service_.isCollectionCompleted(active->collectionKey))
        return Content::campaign;
    return didSubmitEvergreenFeedback_ ? Content::confirmation : Content::evergreen;
}

void FeedbackSettingsModel::serviceChanged() {
    const Content now = content();
    std::optional<FeatureRequestCampaign> shown;
    if (now == Content::campaign) shown = campaign();
    auto keyOf = [](const std::optional<FeatureRequestCampaign>& c) {
        return c ? std::optional(c->collectionKey) : std::nullopt;
    };
    // A card that leaves the page takes its state with it.
    if (lastContent_ == Content::evergreen && now != Content::evergreen) {
        feedbackText_.clear();
        feedbackError_.reset();
    }
    // A different collection key, including a campaign appearing or going away, starts the
    // selection, error and thanks afresh.
    if (keyOf(shown) != keyOf(shownCampaign_)) {
        selectedOptionIDs_.clear();
        campaignError_.reset();
        didSubmitCampaign_ = false;
    } else if (shown) {
        // The same round with new texts or ideas: an idea it dropped can
        // no longer be chosen, nor sent.
        selectedOptionIDs_ = offeredSelection(*shown);
    }
    lastContent_ = now;
    shownCampaign_ = std::move(shown);
    emit changed();
}

// ---- free-text card ----------------------------------------------------------------

void FeedbackSettingsModel::setFeedbackText(const QString& text) {
    if (text == feedbackText_) return;
    feedbackText_ = text;
    emit changed();
}

// Whitespace-only text counts as blank.
bool FeedbackSettingsModel::isFeedbackBlank() const { return feedbackText_.trimmed().isEmpty(); }

bool FeedbackSettingsModel::isSendingFeedback() const { return service_.isSubmittingEvergreenFeedback(); }

void FeedbackSettingsModel::submitFeedback() {
    // Clears the previous error and announces that before the request starts.
    feedbackError_.reset();
    emit changed();
    std::weak_ptr<bool> alive = alive_;
    // The service trims; the text goes as typed.
    service_.submitEvergreenFeedback(feedbackText_, authState_(), [this, alive](std::optional<FeedbackError> error) {
        if (alive.expired()) return;
        if (error) {
            feedbackError_ = error->localizedDescription();
        } else {
            feedbackText_.clear();
            didSubmitEvergreenFeedback_ = true;
            // Updates lastContent_ here, since this card change comes from the model and not from
            // the service.
            lastContent_ = content();
        }
        emit changed();
    });
}

// ---- campaign card -----------------------------------------------------------------

std::optional<FeatureRequestCampaign> FeedbackSettingsModel::campaign() const { return service_.activeCampaign(); }

std::set<QString> FeedbackSettingsModel::offeredSelection(const FeatureRequestCampaign& campaign) const {
    std::set<QString> offered;
    for (const FeatureRequestCampaignOption& option : campaign.options)
        if (selectedOptionIDs_.count(option.id)) offered.insert(option.id);
    return offered;
}

void FeedbackSettingsModel::toggleOption(const QString& id) {
    // erase returns 0 when the id was not selected, so the same call selects or deselects.
    if (!selectedOptionIDs_.erase(id)) selectedOptionIDs_.insert(id);
    emit changed();
}

bool FeedbackSettingsModel::isSendingCampaign() const {
    const auto active = campaign();
    return active && service_.isSubmittingCollection(active->collectionKey);
}

std::optional<FeedbackSettingsModel::StatusLine> FeedbackSettingsModel::campaignStatusLine() const {
    // An error outranks the thanks line; the second field is true only for the error.
    if (campaignError_) return StatusLine{*campaignError_, true};
    if (didSubmitCampaign_) return StatusLine{Texts::campaignThanks(), false};
    return std::nullopt;
}

void FeedbackSettingsModel::submitCampaign() {
    const auto active = campaign();
    // With no active campaign, nothing is sent and no change is emitted.
    if (!active) return;
    campaignError_.reset();
    didSubmitCampaign_ = false;
    emit changed();
    std::weak_ptr<bool> alive = alive_;
    // Sends an empty text and only the selections the campaign still offers.
    service_.submitCollection(active->collectionKey, QString(), offeredSelection(*active), authState_(),
                              [this, alive](std::optional<FeedbackError> error) {
                                  if (alive.expired()) return;
                                  if (error) {
                                      campaignError_ = error->localizedDescription();
                                  } else {
                                      didSubmitCampaign_ = true;
                                      // A successful send clears the choices. The thanks line
                                      // stays until the campaign key changes or another send
                                      // starts.
                                      selectedOptionIDs_.clear();
                                  }
                                  emit changed();
                              });
}

}  // namespace alignetta::settings
