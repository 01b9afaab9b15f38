#pragma once

#include "views/settings/FeedbackSettingsModel.h"
#include "views/settings/SettingsSectionHelpers.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;

namespace alignetta::settings {

// A full-width bordered-prominent button: the title in white on the accent
// plate, or a small spinning indicator in its place while `busy`.
class ProminentSendButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ProminentSendButton(const QString& title, QWidget* parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool busy_ = false;
    int phase_ = 0;
    QTimer spin_;
};

// The free-text card: "Share feedback", a text editor whose placeholder stays
// visible while the text is only white space, the red error line after a
// failed send, and "Send Feedback".
class EvergreenFeedbackCard : public QWidget {
    Q_OBJECT
public:
    EvergreenFeedbackCard(FeedbackSettingsModel& model, QWidget* parent = nullptr);
    QPlainTextEdit* editor() const { return editor_; }
    QLabel* errorLine() const { return error_; }
    ProminentSendButton* sendButton() const { return send_; }
    bool showsPlaceholder() const;
    void refresh();

private:
    FeedbackSettingsModel& model_;
    QWidget* editorArea_;
    QPlainTextEdit* editor_;
    QLabel* error_;
    ProminentSendButton* send_;
};

// The campaign card: its title, prompt and helper text, a two-column grid of
// idea tiles that toggle on a click, the status line and "Send Feature
// Requests".
class FeatureRequestCollectionCard : public QWidget {
    Q_OBJECT
public:
    FeatureRequestCollectionCard(FeedbackSettingsModel& model, const FeatureRequestCampaign& campaign,
                                 QWidget* parent = nullptr);
    ProminentSendButton* sendButton() const { return send_; }
    QLabel* statusLine() const { return status_; }
    // The tile of each option, in the campaign's order.
    const std::vector<QAbstractButton*>& tiles() const { return tiles_; }
    void refresh();

private:
    FeedbackSettingsModel& model_;
    std::vector<QAbstractButton*> tiles_;
    QLabel* status_;
    ProminentSendButton* send_;
};

// The Feedback tab: the campaign card while a campaign is open and
// unanswered, else the confirmation after a free-text send, else the
// free-text card.
class FeedbackSettingsSection : public SettingsSectionView {
    Q_OBJECT
public:
    FeedbackSettingsSection(FeatureRequestCollectionService& service, std::function<authflow::AuthState()> authState,
                            QWidget* parent = nullptr);

    FeedbackSettingsModel& model() { return *model_; }
    EvergreenFeedbackCard* evergreenCard() const;
    FeatureRequestCollectionCard* campaignCard() const;
    // The confirmation, when shown.
    QWidget* confirmation() const;

private:
    void refresh();

    std::unique_ptr<FeedbackSettingsModel> model_;
    QWidget* holder_;
    QWidget* content_ = nullptr;
    std::optional<FeedbackSettingsModel::Content> builtContent_;
    std::optional<FeatureRequestCampaign> builtCampaign_;
};

}  // namespace alignetta::settings
