/*
 * Widgets of the Feedback tab, driven by a FeedbackSettingsModel that the section owns. On each
 * model change the section asks which content applies and rebuilds the single card in holder_ only
 * when that content or the shown campaign differs from what it last built. It then lets the
 * current card copy the model's state into its widgets. Tiles and send buttons do not change
 * themselves on a click: they call the model, and the new state comes back through its changed
 * signal and the section's refresh. ProminentSendButton, EditorArea and OptionTile paint
 * themselves with the kit drawing helpers.
 */
#include "views/settings/FeedbackSettingsSection.h"

#include "views/kit/FocusRing.h"
#include "views/kit/Shapes.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Symbols.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/settings/PlainTextLabel.h"

#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace alignetta::settings {

namespace {

using Texts = FeedbackSettingsModel::Texts;


// The layout is installed on owner with no side margins and the same padding above and below; the
// cards pass spacing 18 and padding 6, the confirmation 8 and 4.
QVBoxLayout* makeStack(QWidget* owner, int spacing, int verticalPadding) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, verticalPadding, 0, verticalPadding);
    layout->setSpacing(spacing);
    return layout;
}

// Created without a parent; addLayout below adopts it, so the parent layout owns and positions it.
QVBoxLayout* makeInnerStack(QVBoxLayout* parent, int spacing) {
    auto* layout = new QVBoxLayout;
    layout->setSpacing(spacing);
    parent->addLayout(layout);
    return layout;
}

// The frame of the text editor, with the placeholder painted by hand so that
// it stays visible while the text is only white space.
class EditorArea : public QWidget {
public:
    EditorArea(FeedbackSettingsModel& model, QWidget* parent) : QWidget(parent), model_(model) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inward so the 1-wide stroke lies on pixel centres and is not clipped at the
        // widget's edge.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        kit::fillRoundedRect(painter, frame, 14, kit::white(0.035));
        kit::strokeRoundedRect(painter, frame, 14, kit::white(0.06), 1);
        // This widget sits behind the editor, whose layers are all transparent, so the placeholder
        // shows through; the card's refresh calls update() on each model change, which repaints it
        // as text comes and goes.
        if (model_.isFeedbackBlank()) {
            painter.setFont(kit::font(kit::TextStyle::subheadline));
            painter.setPen(kit::withOpacity(kit::colors::secondaryLabel, 0.9));
            // The 14 inset on the left equals the area layout's margin of 10 plus the editor's
            // document margin of 4.
            painter.drawText(QRectF(rect()).adjusted(14, 14, -14, -14), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             Texts::placeholder());
        }
    }

private:
    FeedbackSettingsModel& model_;
};

// One idea of the campaign grid.
class OptionTile : public QAbstractButton {
public:
    OptionTile(const QString& title, bool selected, QWidget* parent) : QAbstractButton(parent), selected_(selected) {
        setText(title);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void setSelected(bool selected) {
        selected_ = selected;
        update();
    }
    bool hasHeightForWidth() const override { return true; }
    // Height follows the wrapped title: the width less the 28 of horizontal insets used in
    // paintEvent, plus 24 for the top and bottom insets, never below 64. For a 200-wide tile the
    // title wraps at 172; a 40-high text gives 64, a 60-high one 84. max(1, …) keeps the wrap
    // width positive on very narrow tiles, and the 10000 height lets the text take as many lines
    // as it needs.
    int heightForWidth(int width) const override {
        const QFontMetricsF metrics(titleFont());
        const QRectF bounds = metrics.boundingRect(QRectF(0, 0, std::max(1, width - 28), 10000),
                                                   Qt::TextWordWrap | Qt::AlignLeft, text());
        return std::max(64, static_cast<int>(std::ceil(bounds.height() + 24)));
    }
    // Preferred width 160 with height from the same wrapping rule; the minimum hint lets the grid
    // squeeze a tile to 10 wide but never under 64 high.
    QSize sizeHint() const override { return {160, heightForWidth(160)}; }
    QSize minimumSizeHint() const override { return {10, 64}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        kit::fillRoundedRect(painter, frame, 14,
                             selected_ ? kit::withOpacity(kit::colors::accent, 0.16) : kit::white(0.03));
        kit::strokeRoundedRect(painter, frame, 14,
                               selected_ ? kit::withOpacity(kit::colors::accent, 0.7) : kit::white(0.06), 1);
        // The check sits in the top-right corner, 14 square, 10 from the top and right edges.
        if (selected_)
            kit::paintSymbol(painter, kit::Symbol::checkmarkCircleFill, QRectF(width() - 10 - 14, 10, 14, 14),
                             kit::withOpacity(kit::colors::accent, 0.95));
        painter.setFont(titleFont());
        painter.setPen(kit::withOpacity(kit::colors::label, selected_ ? 1.0 : 0.95));
        painter.drawText(QRectF(rect()).adjusted(14, 12, -14, -12), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                         text());
        // Drawn last, over the 1-wide border, in the accent colour at 2 wide.
        if (kit::showsFocusRing(*this)) kit::strokeRoundedRect(painter, frame, 14, kit::colors::accent, 2);
    }

private:
    static QFont titleFont() { return kit::font(kit::TextStyle::subheadline, QFont::Medium); }
    bool selected_;
};

}  // namespace

// ---- ProminentSendButton -------------------------------------------------------------

ProminentSendButton::ProminentSendButton(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // At 80 ms per tick the twelve phases make one full turn every 960 ms; the timer runs only
    // while busy.
    spin_.setInterval(80);
    connect(&spin_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 12;
        update();
    });
}

void ProminentSendButton::setBusy(bool busy) {
    // Returns early on no change, so a repeated setBusy(true) neither restarts the timer nor
    // forces a repaint.
    if (busy == busy_) return;
    busy_ = busy;
    if (busy_) spin_.start();
    else spin_.stop();
    update();
}

QSize ProminentSendButton::sizeHint() const { return {160, 28}; }

void ProminentSendButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Plate and content fade together: 0.45 when disabled, 0.8 while pressed, else full.
    painter.setOpacity(isEnabled() ? (isDown() ? 0.8 : 1.0) : 0.45);
    const QRectF frame = rect();
    kit::fillRoundedRect(painter, frame, 6, kit::colors::accent);
    if (busy_) {
        // A small indicator: twelve spokes, the newest brightest.
        const QPointF centre = frame.center();
        for (int i = 0; i < 12; ++i) {
            // Age is how many steps spoke i trails the current phase, as a fraction of a turn;
            // adding 12 keeps the modulo non-negative. At phase 3, spoke 3 has age 0 and full
            // white, spoke 2 age 1/12 and about 0.93, spoke 4 age 11/12 and about 0.27.
            const qreal age = ((phase_ - i + 12) % 12) / 12.0;
            painter.save();
            painter.translate(centre);
            // Spokes are 30 degrees apart and run from radius 4 to 7.5 around the centre.
            painter.rotate(i * 30.0);
            painter.setPen(QPen(kit::white(1.0 - 0.8 * age), 1.6, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(QPointF(0, -4), QPointF(0, -7.5));
            painter.restore();
        }
    } else {
        painter.setFont(kit::font(kit::TextStyle::body, QFont::Medium));
        painter.setPen(Qt::white);
        painter.drawText(frame, Qt::AlignCenter, text());
    }
    // Inset by one so the 2-wide ring stays inside the widget.
    if (kit::showsFocusRing(*this)) kit::strokeRoundedRect(painter, frame.adjusted(1, 1, -1, -1), 6, kit::white(0.8), 2);
}

// ---- EvergreenFeedbackCard -------------------------------------------------------------

EvergreenFeedbackCard::EvergreenFeedbackCard(FeedbackSettingsModel& model, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("evergreenFeedbackCard"));
    // The outer stack's 18 spacing separates the heading block from the error line and the button;
    // inside the heading, title and editor sit 8 apart.
    auto* layout = makeStack(this, 18, 6);
    auto* heading = makeInnerStack(layout, 8);
    heading->addWidget(makePlainTextLabel(Texts::shareFeedback(), kit::font(kit::TextStyle::subheadline, QFont::DemiBold),
                                kit::colors::label, this));

    editorArea_ = new EditorArea(model_, this);
    auto* areaLayout = new QVBoxLayout(editorArea_);
    areaLayout->setContentsMargins(10, 8, 10, 8);
    editor_ = new QPlainTextEdit(editorArea_);
    editor_->setObjectName(QStringLiteral("feedbackEditor"));
    editor_->setFrameShape(QFrame::NoFrame);
    editor_->setFont(kit::font(kit::TextStyle::subheadline));
    // At least 88 high; a little more so a few lines show, then it scrolls.
    editor_->setMinimumHeight(88);
    editor_->setMaximumHeight(120);
    editor_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    editor_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Tab moves focus on to the send button instead of typing a tab character.
    editor_->setTabChangesFocus(true);
    // Viewport, widget, style sheet and Base colour are all made transparent so EditorArea's fill
    // and hand-painted placeholder show through.
    editor_->viewport()->setAutoFillBackground(false);
    editor_->setAutoFillBackground(false);
    editor_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    editor_->document()->setDocumentMargin(4);
    QPalette palette = editor_->palette();
    palette.setColor(QPalette::Text, kit::colors::label);
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Highlight, kit::withOpacity(kit::colors::accent, 0.5));
    editor_->setPalette(palette);
    areaLayout->addWidget(editor_);
    heading->addWidget(editorArea_);
    // Every edit goes straight to the model; its changed signal then comes back to refresh below.
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { model_.setFeedbackText(editor_->toPlainText()); });

    error_ = makePlainTextLabel(QString(), kit::font(kit::TextStyle::caption), kit::colors::systemRed, this);
    error_->setObjectName(QStringLiteral("feedbackError"));
    layout->addWidget(error_);

    send_ = new ProminentSendButton(Texts::sendFeedback(), this);
    send_->setObjectName(QStringLiteral("sendFeedbackButton"));
    layout->addWidget(send_);
    // The button calls the model directly; the card reacts only through refresh.
    connect(send_, &QAbstractButton::clicked, &model_, &FeedbackSettingsModel::submitFeedback);
    // Brings the new widgets into line with the model's current text, error and button state.
    refresh();
}

// Uses the same blank test EditorArea paints by, so it tells whether the placeholder is drawn.
bool EvergreenFeedbackCard::showsPlaceholder() const { return model_.isFeedbackBlank(); }

void EvergreenFeedbackCard::refresh() {
    // The model's text is the editor's; it empties the text after a send.
    if (editor_->toPlainText() != model_.feedbackText()) editor_->setPlainText(model_.feedbackText());
    // Hidden rather than emptied when there is no error, so the line takes no room in the layout.
    error_->setVisible(model_.feedbackError().has_value());
    error_->setText(model_.feedbackError().value_or(QString()));
    send_->setBusy(model_.isSendingFeedback());
    // canSendFeedback is false while sending, so the busy button is also disabled and its spinner
    // shows at reduced opacity.
    send_->setEnabled(model_.canSendFeedback());
    // Repaints EditorArea so the placeholder follows the blank test.
    editorArea_->update();
}

// ---- FeatureRequestCollectionCard -----------------------------------------------------------

FeatureRequestCollectionCard::FeatureRequestCollectionCard(FeedbackSettingsModel& model,
                                                           const FeatureRequestCampaign& campaign, QWidget* parent)
    : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("featureRequestCard"));
    auto* layout = makeStack(this, 18, 6);
    auto* heading = makeInnerStack(layout, 8);
    heading->addWidget(makePlainTextLabel(campaign.title, kit::font(kit::TextStyle::subheadline, QFont::DemiBold),
                                kit::colors::label, this));
    heading->addWidget(makePlainTextLabel(campaign.promptText, kit::font(kit::TextStyle::subheadline), kit::colors::label, this));
    // The helper line is added only when the text is present and not empty.
    if (campaign.helperText && !campaign.helperText->isEmpty())
        heading->addWidget(
            makePlainTextLabel(*campaign.helperText, kit::font(kit::TextStyle::caption), kit::colors::secondaryLabel, this));

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(12);
    // Equal stretch keeps both columns the same width whatever the titles.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    int index = 0;
    for (const FeatureRequestCampaignOption& option : campaign.options) {
        // Each tile starts in the model's selection; refresh keeps it in step afterwards.
        auto* tile = new OptionTile(option.title, model_.isOptionSelected(option.id), this);
        tile->setObjectName(QStringLiteral("option:") + option.id);
        // The id is copied into the lambda, so the card keeps no reference to campaign once built;
        // the section passes a local that it moves away right after construction.
        connect(tile, &QAbstractButton::clicked, this, [this, id = option.id] { model_.toggleOption(id); });
        // Two tiles per row, left then right: the fifth option (index 4) lands at row 2, column 0.
        grid->addWidget(tile, index / 2, index % 2);
        tiles_.push_back(tile);
        ++index;
    }
    heading->addLayout(grid);

    // Created in red; refresh recolours it per line, red for an error and green for the thanks.
    status_ = makePlainTextLabel(QString(), kit::font(kit::TextStyle::caption), kit::colors::systemRed, this);
    status_->setObjectName(QStringLiteral("campaignStatus"));
    layout->addWidget(status_);
    send_ = new ProminentSendButton(Texts::sendFeatureRequests(), this);
    send_->setObjectName(QStringLiteral("sendFeatureRequestsButton"));
    layout->addWidget(send_);
    connect(send_, &QAbstractButton::clicked, &model_, &FeedbackSettingsModel::submitCampaign);

    // Tiles know their option through their place in the campaign's list.
    for (std::size_t i = 0; i < tiles_.size(); ++i) tiles_[i]->setProperty("optionID", campaign.options[i].id);
    refresh();
}

void FeatureRequestCollectionCard::refresh() {
    // The static_cast holds because tiles_ only ever receives OptionTiles from the constructor.
    for (QAbstractButton* tile : tiles_)
        static_cast<OptionTile*>(tile)->setSelected(model_.isOptionSelected(tile->property("optionID").toString()));
    const auto line = model_.campaignStatusLine();
    status_->setVisible(line.has_value());
    if (line) {
        status_->setText(line->text);
        QPalette palette = status_->palette();
        // Set on every refresh, since the same label carries both the red error and the green
        // thanks.
        palette.setColor(QPalette::WindowText, line->isError ? kit::colors::systemRed : kit::colors::systemGreen);
        status_->setPalette(palette);
    }
    send_->setBusy(model_.isSendingCampaign());
    send_->setEnabled(model_.canSendCampaign());
}

// ---- FeedbackSettingsSection ----------------------------------------------------------------

FeedbackSettingsSection::FeedbackSettingsSection(FeatureRequestCollectionService& service,
                                                 std::function<authflow::AuthState()> authState, QWidget* parent)
    : SettingsSectionView(parent), model_(std::make_unique<FeedbackSettingsModel>(service, std::move(authState))) {
    setObjectName(QStringLiteral("feedbackSection"));
    // One group without a header; its one row shows whichever card applies.
    auto* group = new SettingsFormGroup(QString(), this);
    QVBoxLayout* sectionLayout = makeSectionLayout(this);
    sectionLayout->addWidget(group);
    sectionLayout->addStretch(1);  // extra height stays below the group
    // holder_ is the group's single row; its zero-margin layout holds one card at a time, swapped
    // by refresh.
    holder_ = new QWidget(group);
    auto* layout = new QVBoxLayout(holder_);
    layout->setContentsMargins(0, 0, 0, 0);
    group->addRow(holder_);
    connect(model_.get(), &FeedbackSettingsModel::changed, this, &FeedbackSettingsSection::refresh);
    // builtContent_ starts empty, so this first call always builds a card.
    refresh();
}

EvergreenFeedbackCard* FeedbackSettingsSection::evergreenCard() const {
    return qobject_cast<EvergreenFeedbackCard*>(content_);
}

FeatureRequestCollectionCard* FeedbackSettingsSection::campaignCard() const {
    return qobject_cast<FeatureRequestCollectionCard*>(content_);
}

QWidget* FeedbackSettingsSection::confirmation() const {
    // The confirmation is a plain QWidget that qobject_cast cannot tell apart from other widgets,
    // so it is recognised by builtContent_.
    return builtContent_ == FeedbackSettingsModel::Content::confirmation ? content_ : nullptr;
}

void FeedbackSettingsSection::refresh() {
    using Content = FeedbackSettingsModel::Content;
    const Content content = model_->content();
    std::optional<FeatureRequestCampaign> campaign;
    // campaign stays empty for the other contents, so evergreen after evergreen, or confirmation
    // after confirmation, compares equal and keeps the existing card and its typed text.
    if (content == Content::campaign) campaign = model_->campaign();
    // Any change of what the service publishes about the campaign (texts,
    // ideas, not only its key) builds the card anew.
    if (builtContent_ != content || builtCampaign_ != campaign) {
        if (content_) {
            // The old card may be the one whose button is being clicked.
            content_->hide();
            // The hide above matters: after removeWidget the old card stays a child of holder_
            // until its deferred deletion and would otherwise still show.
            holder_->layout()->removeWidget(content_);
            content_->deleteLater();
        }
        switch (content) {
            // Built from the campaign fetched above, which is then kept in builtCampaign_ for the
            // next comparison.
            case Content::campaign: content_ = new FeatureRequestCollectionCard(*model_, *campaign, holder_); break;
            case Content::confirmation: {
                // The confirmation holds no model state, so nothing refreshes it once built.
                content_ = new QWidget(holder_);
                content_->setObjectName(QStringLiteral("feedbackConfirmation"));
                auto* stack = makeStack(content_, 8, 4);
                auto* row = new QHBoxLayout;
                row->setSpacing(6);
                auto* check =
                    new kit::SymbolView(kit::Symbol::checkmarkCircleFill, 15, kit::colors::systemGreen, content_);
                row->addWidget(check);
                row->addWidget(makePlainTextLabel(Texts::receivedTitle(), kit::font(kit::TextStyle::headline),
                                        kit::colors::systemGreen, content_));
                row->addStretch(1);
                stack->addLayout(row);
                stack->addWidget(makePlainTextLabel(Texts::receivedCaption(), kit::font(kit::TextStyle::caption),
                                          kit::colors::secondaryLabel, content_));
                break;
            }
            case Content::evergreen: content_ = new EvergreenFeedbackCard(*model_, holder_); break;
        }
        holder_->layout()->addWidget(content_);
        builtContent_ = content;
        // Moved only now, after the new card has read the campaign during construction.
        builtCampaign_ = std::move(campaign);
    }
    // At most one of these casts succeeds, and neither does for the confirmation.
    if (auto* card = evergreenCard()) card->refresh();
    if (auto* card = campaignCard()) card->refresh();
}

}  // namespace alignetta::settings
