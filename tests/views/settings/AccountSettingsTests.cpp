/*
 * Checks the Account settings section and the pieces it is built from, all driven by the fake
 * account environment. AccountCardModel::make picks the summary card's state, text and button from
 * the auth state and configuration message, and the card's button only raises the sign-in sheet.
 * The fixture builds a section whose save, restore and alert callbacks only bump counters, and an
 * UpdaterService made from bundle keys, a manual scheduler and a defaults file in a temporary
 * folder. Tests then drive the update switch, the admin-only debugging switch, the restore and
 * reset buttons, the rendered labels, and the recalibrate button's disabled hint.
 */
#include "views/settings/AccountSettingsModel.h"
#include "views/settings/AccountSettingsSection.h"

#include "AccountFakes.h"
#include "RenderToPng.h"
#include "online/SignedFeedUpdater.h"
#include "online/UpdaterService.h"
#include "platform/BundleInfo.h"
#include "platform/HttpClient.h"
#include "platform/Scheduler.h"
#include "platform/UserDefaults.h"
#include "support/TemporaryDirectory.h"
#include "views/kit/PlateButton.h"
#include "views/kit/ToggleSwitch.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QLabel>

using namespace alignetta;
using namespace alignetta::settings;
using authflow::AuthState;
using test::signedInAs;
using CardState = AccountCardModel::State;

namespace {

// adjustSize first finds the natural height, then the width is fixed. The returned image is read
// at doubled widget coordinates further down.
QImage render(QWidget& widget, const QString& name, int width = 520) {
    widget.adjustSize();
    widget.resize(width, widget.height());
    return test::renderToPng(widget, name);
}
// Cases run in order of precedence. Signed in with an address beats the configuration message;
// signed in with no address counts as signed out. An empty address with a message shows not
// configured. Waiting for a code and failed both show signed out.
TEST(AccountCardTests, OneOfThreeStatesChosenInOrder) {
    struct Case {
        const char* name;
        AuthState state;
        std::optional<QString> message;
        CardState expected;
        QString text;
        QString button;
    };
    const QString message = QStringLiteral("Sign-in is not configured for this build.");
    const std::vector<Case> cases = {
        {"signed in", signedInAs(QString("ada@example.org")), std::nullopt, CardState::signedIn,
         "Signed in as ada@example.org", "Manage Sign-In"},
        {"signed in beats the message", signedInAs(QString("ada@example.org")), message, CardState::signedIn,
         "Signed in as ada@example.org", "Manage Sign-In"},
        {"no address", signedInAs(std::nullopt), std::nullopt, CardState::signedOut, "", "Sign In"},
        {"empty address", signedInAs(QString("")), message, CardState::notConfigured, message, "Review Sign-In"},
        {"not configured", AuthState::signedOut(), message, CardState::notConfigured, message, "Review Sign-In"},
        {"waiting for a code", AuthState::awaitingEmailCode("ada@example.org"), std::nullopt, CardState::signedOut, "",
         "Sign In"},
        {"failed", AuthState::failed("x"), std::nullopt, CardState::signedOut, "", "Sign In"},
    };
    for (const Case& c : cases) {
        test::FakeAccountEnvironment environment;
        environment.state = c.state;
        environment.configurationMessage = c.message;
        const AccountCardModel card = AccountCardModel::make(environment);
        EXPECT_EQ(card.state, c.expected) << c.name;
        EXPECT_EQ(card.text, c.text) << c.name;
        EXPECT_EQ(card.buttonTitle, c.button) << c.name;
        // Only the signed-out card has a caption.
        EXPECT_EQ(card.caption.isEmpty(), c.expected != CardState::signedOut) << c.name;

        // Every button only opens the overlay.
        AuthAccountSummaryCard widget(environment);
        // Whatever the state, the card's button just sets the sheet flag. No sign-in call is
        // recorded.
        widget.button()->click();
        EXPECT_TRUE(environment.sheet) << c.name;
        EXPECT_TRUE(environment.calls.empty()) << c.name;
    }
}

class AccountSectionFixture : public ::testing::Test {
protected:
    // The draft and a save counter go in through the section contract. The restore and alert
    // callbacks only count.
    std::unique_ptr<AccountSettingsSection> makeSection() {
        return std::make_unique<AccountSettingsSection>(
            environment, SettingsSectionContract{draft, [this] { ++saves; }}, [this] { ++restores; },
            [this] { ++alerts; });
    }
    // The base info holds the version keys, and the extra keys are merged on top (insert replaces
    // a clashing key). The manual scheduler runs nothing by itself, and the defaults live in the
    // temporary folder.
    std::unique_ptr<UpdaterService> makeUpdater(const QJsonObject& keys) {
        QJsonObject info{{"CFBundleShortVersionString", "1.2.0"}, {"CFBundleVersion", "7"}};
        for (auto it = keys.begin(); it != keys.end(); ++it) info.insert(it.key(), it.value());
        UpdaterService::Dependencies d;
        d.http = std::make_shared<QtHttpClient>();
        d.defaults = &defaults;
        d.scheduler = std::make_shared<ManualScheduler>();
        return std::make_unique<UpdaterService>(BundleInfo(info, {}), d);
    }
    static QJsonObject directKeys() {
        return {{"AlignettaUpdateFeedURL", "https://updates.example.org/feed.json"},
                {"AlignettaUpdatePublicKey", QString::fromLatin1(QByteArray(32, '\x07').toBase64())}};
    }

    test::FakeAccountEnvironment environment;
    UserSettings draft = UserSettings::makeDefault(UserSettings::singletonID());
    int saves = 0;
    int restores = 0;
    int alerts = 0;
    test::TemporaryDirectory folder;
    // Declared after folder, so the folder exists before the defaults file path is taken from it.
    UserDefaults defaults{folder.filePath("defaults.conf")};
};

TEST_F(AccountSectionFixture, TheUpdateSwitchFollowsTheUpdateService) {
    QJsonObject appStore = directKeys();
    appStore.insert("AlignettaReleaseChannel", "mac-appstore");
    struct Case {
        const char* name;
        QJsonObject keys;
        bool enabled;
        bool statusLine;
    };
    const std::vector<Case> cases = {
        {"store build", appStore, false, true},
        {"no feed or key", {}, false, true},
        {"configured direct build", directKeys(), true, false},
    };
    // A store channel or missing keys disable the switch and show the updater's status message.
    // Only a configured direct build enables the switch and hides the line.
    for (const Case& c : cases) {
        auto updater = makeUpdater(c.keys);
        environment.updater = updater.get();
        auto section = makeSection();
        EXPECT_EQ(section->updateSwitch()->isEnabled(), c.enabled) << c.name;
        EXPECT_EQ(section->updateStatusLine()->isVisibleTo(section.get()), c.statusLine) << c.name;
        if (c.statusLine)
            EXPECT_EQ(section->updateStatusLine()->text(), *updater->configurationStatusMessage()) << c.name;
    }

    auto updater = makeUpdater(directKeys());
    ASSERT_TRUE(updater->isConfigured());
    environment.updater = updater.get();
    auto section = makeSection();
    // The change is made after the section exists, and the switch still reflects it, so the
    // section follows later updater changes.
    updater->setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(section->updateSwitch()->isChecked());
    section->updateSwitch()->click();
    EXPECT_TRUE(updater->automaticallyChecksForUpdates());
    // The choice is stored in the defaults under the updater's key. It never passes through the
    // draft, so saves stays 0.
    EXPECT_TRUE(defaults.boolValue(SignedFeedUpdater::automaticChecksKey));
    EXPECT_TRUE(section->updateSwitch()->isChecked());
    section->updateSwitch()->click();
    EXPECT_FALSE(updater->automaticallyChecksForUpdates());
    EXPECT_EQ(saves, 0);  // not a setting of the draft
}

TEST_F(AccountSectionFixture, OnlyAdministratorsSeeTheDebuggingSwitchAndEachChangeIsStored) {
    environment.state = signedInAs(QString("ada@example.org"));
    auto section = makeSection();
    // The section is shown, so isVisible means really visible rather than merely not hidden.
    section->show();
    EXPECT_FALSE(section->debuggingSwitch()->isVisible());

    // setAdmin emits changed, and the switch appears without rebuilding the section.
    environment.setAdmin(true);
    ASSERT_TRUE(section->debuggingSwitch()->isVisible());
    EXPECT_FALSE(section->debuggingSwitch()->isChecked());
    EXPECT_EQ(saves, 0);  // appearing stores nothing
    section->debuggingSwitch()->click();
    EXPECT_TRUE(draft.showDebuggingTool);
    EXPECT_EQ(saves, 1);
    section->debuggingSwitch()->click();
    EXPECT_FALSE(draft.showDebuggingTool);
    EXPECT_EQ(saves, 2);

    // A third click turns the value on, and that saves a third time. Hiding the switch afterwards
    // neither saves nor clears the value.
    section->debuggingSwitch()->click();
    environment.setAdmin(false);
    EXPECT_FALSE(section->debuggingSwitch()->isVisible());
    EXPECT_TRUE(draft.showDebuggingTool);  // hiding leaves the value alone
    EXPECT_EQ(saves, 3);
}

// Reset only raises the alert, restore only calls the restore callback, and neither saves.
TEST_F(AccountSectionFixture, RestoreAndResetOnlyCallThePage) {
    auto section = makeSection();
    section->resetButton()->button()->click();
    EXPECT_EQ(alerts, 1);
    EXPECT_EQ(restores, 0);
    section->restoreButton()->button()->click();
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(saves, 0);
}

TEST_F(AccountSectionFixture, RendersEveryRow) {
    // Signed in as admin, with an updater built from no keys.
    environment.state = signedInAs(QString("ada@example.org"));
    environment.admin = true;
    auto updater = makeUpdater({});
    environment.updater = updater.get();
    auto section = makeSection();
    render(*section, QStringLiteral("account-section-admin.png"));
    const QStringList expected = {"Signed in as ada@example.org",
                                  "Restores your app preferences on this computer without deleting history, reminders, "
                                  "or calibration.",
                                  "Resetting app data removes saved sessions, samples, reminder records, calibration, "
                                  "and settings on this computer."};
    QStringList shown;
    for (QLabel* label : section->findChildren<QLabel*>())
        if (label->isVisibleTo(section.get())) shown << label->text();
    for (const QString& text : expected) EXPECT_TRUE(shown.contains(text)) << text.toStdString();
    // Every label in the section, visible or not, must use plain text.
    for (QLabel* label : section->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText);

    // The fields are set directly, so authStateChanged is emitted by hand for the section to
    // rebuild before the second render.
    environment.state = AuthState::signedOut();
    environment.admin = false;
    emit environment.authStateChanged();
    render(*section, QStringLiteral("account-section-signed-out.png"));
}

TEST(RecalibrateButtonTests, SaysWhyWhileDisabled) {
    int taps = 0;
    // A false argument gives an enabled button with no hint and no tooltip. A true argument
    // disables it, shows the hint, and ignores clicks.
    RecalibrateButton enabled(false, [&] { ++taps; });
    EXPECT_TRUE(enabled.button()->isEnabled());
    EXPECT_EQ(enabled.hint(), nullptr);
    EXPECT_TRUE(enabled.toolTip().isEmpty());
    enabled.button()->click();
    EXPECT_EQ(taps, 1);
    render(enabled, QStringLiteral("recalibrate-enabled.png"), 420);

    RecalibrateButton disabled(true, [&] { ++taps; });
    EXPECT_FALSE(disabled.button()->isEnabled());
    ASSERT_TRUE(disabled.hint());
    EXPECT_EQ(disabled.hint()->text(), "Stop your session before recalibrating");
    EXPECT_EQ(disabled.toolTip(), "Stop your session before recalibrating");
    disabled.button()->click();
    EXPECT_EQ(taps, 1);
    const QImage image = render(disabled, QStringLiteral("recalibrate-disabled.png"), 420);
    // The button's plate is drawn: lighter than the page just inside its left edge.
    const QRect plate = disabled.button()->geometry();
    // The pixel 6 inside the plate's left edge, at doubled coordinates, must be lighter in gray
    // than the colour (30, 34, 40).
    EXPECT_GT(qGray(image.pixel(plate.left() * 2 + 6, plate.center().y() * 2)), qGray(QColor(30, 34, 40).rgb()));
}

}  // namespace
