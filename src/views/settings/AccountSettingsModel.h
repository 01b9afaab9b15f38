#pragma once

#include "views/settings/AccountEnvironment.h"
#include "views/settings/SettingsSectionContract.h"

#include <QString>

#include <optional>

namespace alignetta {
class UpdaterService;
}

namespace alignetta::settings {

// The Account section's texts and states, apart from its widgets. The section
// keeps no state of its own: every value comes from the environment, the
// update service or the page's draft.

// The account card shows exactly one of three states, chosen in this order.
struct AccountCardModel {
    enum class State { signedIn, notConfigured, signedOut };

    State state = State::signedOut;
    // Signed in: "Signed in as " and the address; not configured: the
    // configuration message; signed out: empty (the button comes first).
    QString text;
    QString buttonTitle;
    // The caption under the button when signed out; empty otherwise.
    QString caption;

    // A signed-in account without an address (or with an empty one) counts as
    // nobody signed in.
    static AccountCardModel make(const AccountEnvironment& environment);
};

// The "Automatically Check for Updates" switch and the status line under it.
struct UpdateRowModel {
    bool checked = false;
    bool enabled = false;
    std::optional<QString> statusLine;

    // Disabled without a started updater, and for the store channel.
    static UpdateRowModel make(const UpdaterService* updater);
};

struct AccountSectionTexts {
    static QString accountTitle() { return QStringLiteral("Account"); }
    static QString automaticUpdatesTitle() { return QStringLiteral("Automatically Check for Updates"); }
    static QString debuggingToolTitle() { return QStringLiteral("Show Debugging Tool"); }
    static QString restoreTitle() { return QStringLiteral("Restore Settings to Default"); }
    static QString restoreCaption() {
        return QStringLiteral(
            "Restores your app preferences on this computer without deleting history, reminders, or calibration.");
    }
    static QString resetTitle() { return QStringLiteral("Reset All Data"); }
    static QString resetCaption() {
        return QStringLiteral(
            "Resetting app data removes saved sessions, samples, reminder records, calibration, and settings on this "
            "computer.");
    }
    static QString recalibrateTitle() { return QStringLiteral("Recalibrate"); }
    static QString recalibrateDisabledHint() { return QStringLiteral("Stop your session before recalibrating"); }
};

// The administrators-only switch: shown only while the signed-in account is
// an administrator; hiding it leaves the stored value alone.
inline bool showsDebuggingToolSwitch(const AccountEnvironment& environment) { return environment.isAdminAccount(); }

// A change of the debugging switch is written into the draft and stored at
// once; setting the value it already has stores nothing.
inline void setShowDebuggingTool(const SettingsSectionContract& contract, bool on) {
    contract.writeIfChanged(contract.draft.showDebuggingTool, on);
}

}  // namespace alignetta::settings
