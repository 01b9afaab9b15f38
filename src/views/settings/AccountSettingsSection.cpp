/*
 * Builds the Account section's widgets and keeps them in step with the account environment, the
 * updater and the settings draft. The section constructor puts the account card, the update switch
 * with its status line, the administrator-only debugging switch and the restore and reset buttons
 * into one form group. It then ties every source of change to refresh(). refresh() recomputes the
 * models and rewrites each widget from them, so the widgets hold no values of their own. The
 * buttons only forward clicks to callbacks handed in by the caller.
 */
#include "views/settings/AccountSettingsSection.h"

#include "online/UpdaterService.h"
#include "views/kit/PlateButton.h"
#include "views/kit/Shapes.h"
#include "views/kit/SymbolView.h"
#include "views/kit/Theme.h"
#include "views/settings/PlainTextLabel.h"
#include "views/kit/ToggleSwitch.h"
#include "views/settings/AccountSettingsModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <QVBoxLayout>

namespace alignetta::settings {

namespace {


// The secondary-coloured caption text used for every caption in the section.
QLabel* makeCaption(const QString& text, QWidget* parent) {
    return makePlainTextLabel(text, kit::font(kit::TextStyle::caption), kit::colors::secondaryLabel, parent);
}

kit::PlateButton* makeButton(const QString& title, std::optional<kit::Symbol> symbol, QWidget* parent) {
    auto* button = new kit::PlateButton(title, symbol, kit::PlateStyle::translucent(), parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// A vertical layout with no margins, installed on owner; every stacked block here uses one.
QVBoxLayout* makeStack(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

}  // namespace

// ---- AuthAccountSummaryCard -----------------------------------------------------------

AuthAccountSummaryCard::AuthAccountSummaryCard(AccountEnvironment& environment, QWidget* parent)
    : QWidget(parent), environment_(environment) {
    setObjectName(QStringLiteral("accountCard"));
    layout_ = makeStack(this, 10);
    // The card gets 4 above and 4 below while keeping zero side margins.
    layout_->setContentsMargins(0, 4, 0, 4);

    auto* heading = new QWidget(this);
    auto* headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    headingLayout->setSpacing(6);
    auto* icon = new kit::SymbolView(kit::Symbol::personCropCircle, 16, kit::colors::accent, heading);
    headingLayout->addWidget(icon);
    headingLayout->addWidget(makePlainTextLabel(AccountSectionTexts::accountTitle(), kit::font(kit::TextStyle::headline),
                                      kit::colors::label, heading));
    headingLayout->addStretch(1);
    layout_->addWidget(heading);

    text_ = makePlainTextLabel(QString(), kit::font(kit::TextStyle::subheadline), kit::colors::label, this);
    text_->setObjectName(QStringLiteral("accountText"));
    button_ = makeButton(QString(), std::nullopt, this);
    button_->setObjectName(QStringLiteral("accountButton"));
    caption_ = makeCaption(QString(), this);
    // The button does the same thing in every state: it only sets the environment's sign-in
    // overlay flag.
    connect(button_, &QAbstractButton::clicked, this, [this] { environment_.setShowingAuthSheet(true); });
    // The labels and the button are not in the layout yet; this first refresh() places them.
    refresh();
}

void AuthAccountSummaryCard::refresh() {
    const AccountCardModel model = AccountCardModel::make(environment_);
    button_->setText(model.buttonTitle);
    // The title changes with the state, so the layout is told that the button's size hint may have
    // changed.
    button_->updateGeometry();
    // All three widgets are taken out and put back in the current state's order, so each refresh
    // rebuilds the order below the heading from scratch.
    layout_->removeWidget(text_);
    layout_->removeWidget(button_);
    layout_->removeWidget(caption_);
    if (model.state == AccountCardModel::State::signedOut) {
        // The button first, its caption below.
        layout_->addWidget(button_, 0, Qt::AlignLeft);
        caption_->setText(model.caption);
        layout_->addWidget(caption_);
        // The unused label stays a child of the card outside the layout and would still be drawn,
        // so it is hidden.
        text_->hide();
        caption_->show();
    } else {
        text_->setText(model.text);
        // The configuration message is a caption; the signed-in line is not.
        const bool isMessage = model.state == AccountCardModel::State::notConfigured;
        text_->setFont(isMessage ? kit::font(kit::TextStyle::caption) : kit::font(kit::TextStyle::subheadline));
        QPalette palette = text_->palette();
        palette.setColor(QPalette::WindowText, isMessage ? kit::colors::secondaryLabel : kit::colors::label);
        text_->setPalette(palette);
        layout_->addWidget(text_);
        layout_->addWidget(button_, 0, Qt::AlignLeft);
        text_->show();
        caption_->hide();
    }
}

// ---- buttons ---------------------------------------------------------------------------------

RestoreDefaultsButton::RestoreDefaultsButton(std::function<void()> action, QWidget* parent) : QWidget(parent) {
    auto* layout = makeStack(this, 6);
    button_ = makeButton(AccountSectionTexts::restoreTitle(), kit::Symbol::arrowCounterclockwise, this);
    button_->setObjectName(QStringLiteral("restoreDefaultsButton"));
    // An empty action is allowed; the click then does nothing.
    connect(button_, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
    layout->addWidget(button_, 0, Qt::AlignLeft);
    layout->addWidget(makeCaption(AccountSectionTexts::restoreCaption(), this));
}

ClearHistoryButton::ClearHistoryButton(std::function<void()> showAlert, QWidget* parent) : QWidget(parent) {
    auto* layout = makeStack(this, 0);
    button_ = makeButton(AccountSectionTexts::resetTitle(), kit::Symbol::trash, this);
    button_->setObjectName(QStringLiteral("resetAllDataButton"));
    // Red marks the destructive action. The click only asks the caller to show its alert and
    // deletes nothing here.
    button_->setForeground(kit::colors::systemRed);
    connect(button_, &QAbstractButton::clicked, this, [showAlert = std::move(showAlert)] {
        if (showAlert) showAlert();
    });
    layout->addWidget(button_, 0, Qt::AlignLeft);
}

RecalibrateButton::RecalibrateButton(bool disabled, std::function<void()> onTap, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("recalibrateButton"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    button_ = makeButton(AccountSectionTexts::recalibrateTitle(), kit::Symbol::cameraViewfinder, this);
    // Whether the button is disabled is fixed at construction. The hint and the tooltip exist only
    // for a disabled button, so a change needs a new widget.
    button_->setEnabled(!disabled);
    connect(button_, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
    layout->addWidget(button_, 0, Qt::AlignVCenter);
    if (disabled) {
        hint_ = makeCaption(AccountSectionTexts::recalibrateDisabledHint(), this);
        hint_->setWordWrap(false);
        layout->addWidget(hint_, 0, Qt::AlignVCenter);
        setToolTip(AccountSectionTexts::recalibrateDisabledHint());
    }
    // Keeps the button and the hint at the left edge.
    layout->addStretch(1);
}

// ---- AccountSettingsSection -------------------------------------------------------------------

AccountSettingsSection::AccountSettingsSection(AccountEnvironment& environment, SettingsSectionContract contract,
                                               std::function<void()> onRestoreDefaults,
                                               std::function<void()> showAlert, QWidget* parent)
    : SettingsSectionView(parent), environment_(environment), contract_(contract) {
    setObjectName(QStringLiteral("accountSection"));
    auto* box = new SettingsFormGroup(QString(), this);
    QVBoxLayout* sectionLayout = makeSectionLayout(this);
    sectionLayout->addWidget(box);
    sectionLayout->addStretch(1);  // extra height stays below the group

    card_ = new AuthAccountSummaryCard(environment_, box);
    box->addRow(card_);

    auto* updates = new QWidget(box);
    auto* updatesLayout = makeStack(updates, 6);
    updateSwitch_ = new kit::ToggleSwitch(AccountSectionTexts::automaticUpdatesTitle(), updates);
    updateSwitch_->setObjectName(QStringLiteral("automaticUpdatesSwitch"));
    updatesLayout->addWidget(updateSwitch_);
    updateStatus_ = makeCaption(QString(), updates);
    updateStatus_->setObjectName(QStringLiteral("updateStatusLine"));
    updatesLayout->addWidget(updateStatus_);
    box->addRow(updates);
    // clicked fires only on a user's press, not on setChecked, so refresh() setting the switch
    // does not write back to the updater.
    connect(updateSwitch_, &QAbstractButton::clicked, this, [this](bool on) {
        // The service publishes the value read back from the updater.
        if (UpdaterService* updater = environment_.updaterService()) updater->setAutomaticallyChecksForUpdates(on);
        // Re-reads the updater, so the switch snaps back to whatever value the updater reports.
        refresh();
    });

    debugRow_ = new QWidget(box);
    auto* debugLayout = makeStack(debugRow_, 0);
    debugSwitch_ = new kit::ToggleSwitch(AccountSectionTexts::debuggingToolTitle(), debugRow_);
    debugSwitch_->setObjectName(QStringLiteral("showDebuggingToolSwitch"));
    debugLayout->addWidget(debugSwitch_);
    box->addRow(debugRow_);
    // Goes through the contract, so this switch reads its value back from the draft in
    // updateDebuggingRow().
    connect(debugSwitch_, &QAbstractButton::clicked, this, [this](bool on) { setShowDebuggingTool(contract_, on); });

    restore_ = new RestoreDefaultsButton(std::move(onRestoreDefaults), box);
    box->addRow(restore_);

    auto* resetBlock = new QWidget(box);
    auto* resetLayout = makeStack(resetBlock, 6);
    reset_ = new ClearHistoryButton(std::move(showAlert), resetBlock);
    resetLayout->addWidget(reset_);
    resetLayout->addWidget(makeCaption(AccountSectionTexts::resetCaption(), resetBlock));
    box->addRow(resetBlock);

    // Sign-in changes and changes to the administrator flag, the overlay flag and the message all
    // lead to the same full refresh.
    connect(&environment_, &AccountEnvironment::authStateChanged, this, &AccountSettingsSection::refresh);
    connect(&environment_, &AccountEnvironment::changed, this, &AccountSettingsSection::refresh);
    // The updater is looked up only once, here. Each of its four published values triggers a
    // refresh, and the subscriptions are held in subscriptions_.
    if (UpdaterService* updater = environment_.updaterService()) {
        // A generic lambda, so one handler fits the differently typed publishers. It ignores the
        // value and reads everything back in refresh().
        auto onChange = [this](const auto&) { refresh(); };
        updater->automaticallyChecksForUpdatesPublisher().subscribe(onChange).store(subscriptions_);
        updater->isConfiguredPublisher().subscribe(onChange).store(subscriptions_);
        updater->configurationStatusMessagePublisher().subscribe(onChange).store(subscriptions_);
        updater->releaseChannelPublisher().subscribe(onChange).store(subscriptions_);
    }
    // Fills every widget once before the first signal arrives.
    refresh();
}

// A new draft can carry another debugging value, which only refresh() pushes into the switch.
void AccountSettingsSection::draftReplaced() { refresh(); }

// The card, the update row and the debugging row are all recomputed every time; there is no
// partial update.
void AccountSettingsSection::refresh() {
    card_->refresh();
    const UpdateRowModel row = UpdateRowModel::make(environment_.updaterService());
    updateSwitch_->setChecked(row.checked);
    updateSwitch_->setEnabled(row.enabled);
    // An absent status line hides the label and clears its text.
    updateStatus_->setVisible(row.statusLine.has_value());
    updateStatus_->setText(row.statusLine.value_or(QString()));
    updateDebuggingRow();
}

void AccountSettingsSection::updateDebuggingRow() {
    // Hiding the row leaves the stored value alone.
    debugRow_->parentWidget()->setVisible(showsDebuggingToolSwitch(environment_));
    // The value comes from the draft even while the row is hidden, so the switch is current when
    // the flag turns on. setChecked does not emit clicked, so nothing is stored.
    debugSwitch_->setChecked(contract_.draft.showDebuggingTool);
}

}  // namespace alignetta::settings
