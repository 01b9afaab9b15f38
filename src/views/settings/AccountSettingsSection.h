#pragma once

#include "platform/Cancellable.h"
#include "views/settings/AccountEnvironment.h"
#include "views/settings/SettingsSectionContract.h"
#include "views/settings/SettingsSectionHelpers.h"

#include <QWidget>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace alignetta::kit {
class PlateButton;
class ToggleSwitch;
}  // namespace alignetta::kit

namespace alignetta::settings {

// The account card: "Account" and, by AccountCardModel, the signed-in
// address with "Manage Sign-In", the configuration message with "Review
// Sign-In", or "Sign In" with its caption. Every button opens the sign-in
// overlay through the environment's flag; the card never signs in or out.
class AuthAccountSummaryCard : public QWidget {
    Q_OBJECT
public:
    explicit AuthAccountSummaryCard(AccountEnvironment& environment, QWidget* parent = nullptr);
    kit::PlateButton* button() const { return button_; }
    void refresh();

private:
    AccountEnvironment& environment_;
    QLabel* text_;
    kit::PlateButton* button_;
    QLabel* caption_;
    QVBoxLayout* layout_;
};

// "Restore Settings to Default" with its caption.
class RestoreDefaultsButton : public QWidget {
    Q_OBJECT
public:
    explicit RestoreDefaultsButton(std::function<void()> action, QWidget* parent = nullptr);
    kit::PlateButton* button() const { return button_; }

private:
    kit::PlateButton* button_;
};

// "Reset All Data" in red: only raises the page's confirmation.
class ClearHistoryButton : public QWidget {
    Q_OBJECT
public:
    explicit ClearHistoryButton(std::function<void()> showAlert, QWidget* parent = nullptr);
    kit::PlateButton* button() const { return button_; }

private:
    kit::PlateButton* button_;
};

// A "Recalibrate" button that, while disabled, says why beside it and in its
// tooltip. Defined with the settings views; no page places it.
class RecalibrateButton : public QWidget {
    Q_OBJECT
public:
    RecalibrateButton(bool disabled, std::function<void()> onTap, QWidget* parent = nullptr);
    kit::PlateButton* button() const { return button_; }
    QLabel* hint() const { return hint_; }

private:
    kit::PlateButton* button_;
    QLabel* hint_ = nullptr;
};

// The Account tab: the account card, the automatic-update switch with its
// status line, the administrators-only "Show Debugging Tool" switch (stored
// at once through the page's draft), restore and reset. Keeps no state: it
// shows the environment's, the update service's and the draft's values.
class AccountSettingsSection : public SettingsSectionView {
    Q_OBJECT
public:
    AccountSettingsSection(AccountEnvironment& environment, SettingsSectionContract contract,
                           std::function<void()> onRestoreDefaults, std::function<void()> showAlert,
                           QWidget* parent = nullptr);

    AuthAccountSummaryCard* accountCard() const { return card_; }
    kit::ToggleSwitch* updateSwitch() const { return updateSwitch_; }
    QLabel* updateStatusLine() const { return updateStatus_; }
    // Its row is hidden while the signed-in account is no administrator.
    kit::ToggleSwitch* debuggingSwitch() const { return debugSwitch_; }
    RestoreDefaultsButton* restoreButton() const { return restore_; }
    ClearHistoryButton* resetButton() const { return reset_; }

    // The page replaced its draft (restore, reset): show the new value.
    void draftReplaced() override;

private:
    void refresh();
    void updateDebuggingRow();

    AccountEnvironment& environment_;
    SettingsSectionContract contract_;
    AuthAccountSummaryCard* card_;
    kit::ToggleSwitch* updateSwitch_;
    QLabel* updateStatus_;
    QWidget* debugRow_;
    kit::ToggleSwitch* debugSwitch_ = nullptr;
    RestoreDefaultsButton* restore_;
    ClearHistoryButton* reset_;
    CancellableSet subscriptions_;
};

}  // namespace alignetta::settings
