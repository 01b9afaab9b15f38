/*
 * Drives the magic-link sign-in end to end against a fake auth backend on loopback. A real
 * AuthStore with file-backed session storage feeds AppState, and AppState's account environment
 * backs both the overlay model and the Account settings section. Each test sends a code to an
 * address, reads the code the backend issued, types it back, and then checks the overlay's step
 * and the Account card's label and button. Because replies arrive through the Qt event loop, every
 * wait pumps events with processEventsUntil. The last two tests build the bound settings page and
 * open the overlay from the card's button.
 */
#include "views/settings/AppStateAccountEnvironment.h"

#include "FakeAuthBackend.h"
#include "appstate/QuietShellHooks.h"
#include "support/TemporaryFolderScope.h"
#include "appstate/AdministratorFlag.h"
#include "authflow/AuthStore.h"
#include "authflow/FileAuthLocalStorage.h"
#include "authflow/OAuthSessionCoordinator.h"
#include "platform/HttpClient.h"
#include "platform/MainQueue.h"
#include "platform/UserDefaults.h"
#include "storage/HistoryService.h"
#include "storage/SettingsService.h"
#include "storage/StorageService.h"
#include "support/FakeSessionService.h"
#include "support/TestMain.h"
#include "views/kit/PlateButton.h"
#include "views/settings/AccountSettingsSection.h"
#include "views/settings/MagicLinkAuthOverlay.h"
#include "views/settings/MagicLinkAuthOverlayModel.h"
#include "views/settings/SettingsAppStateBinding.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>

using namespace alignetta;
using namespace alignetta::settings;
using Step = MagicLinkAuthOverlayModel::Step;
using test::processEventsUntil;

namespace {

// Pictures for a look go to $ALIGNETTA_RENDER_DIR when set, never elsewhere.
void savePicture(const QImage& image, const QString& fileName) {
    // An unset or empty variable skips the save entirely, so a normal run writes no files.
    const QString dir = qEnvironmentVariable("ALIGNETTA_RENDER_DIR");
    if (!dir.isEmpty()) image.save(QDir(dir).filePath(fileName));
}

// The application state with a real sign-in store talking to the auth
// server on loopback; the overlay's model and the Account section over it.
class SignInEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // Sessions are written under the temporary folder, so every test starts with no stored
        // session and leaves nothing behind.
        authflow::SupabaseAuthService::Environment environment;
        environment.clientOptions.storage = std::make_shared<authflow::FileAuthLocalStorage>(
            authflow::FileAuthLocalStorage::inDirectory(tmp.filePath(QStringLiteral("sessions"))));
        environment.clientOptions.storageKey = QStringLiteral("sb-test-auth-token");
        // With automatic refresh off, the only requests the backend sees are the ones the tests
        // make.
        environment.clientOptions.autoRefreshToken = false;
        environment.clientOptions.requestTimeout = std::chrono::seconds(10);
        environment.defaults = &defaults;
        // The backend's base URL and anon key point the service at the loopback fake rather than a
        // real server.
        authflow::AuthFlowConfiguration configuration{backend.baseUrl(), QString::fromLatin1(test::FakeAuthBackend::kAnonKey),
                                                      QUrl(QStringLiteral("alignetta://auth/callback")),
                                                      QStringLiteral("Alignetta")};
        store = std::make_shared<authflow::AuthStore>(
            std::make_shared<authflow::SupabaseAuthService>(configuration, &coordinator, environment));
        // start reports completion through its callback, so the test pumps events until the
        // callback runs and only then builds AppState.
        bool started = false;
        store->start([&] { started = true; });
        ASSERT_TRUE(processEventsUntil([&] { return started; }));

        AppState::Dependencies dependencies{std::make_shared<test::NoLoginItem>(), std::make_shared<test::QuietShell>(),
                                            std::make_shared<AdministratorFlag>(defaults, QSet<QString>{},
                                                                                std::make_shared<QtHttpClient>())};
        appState = std::make_unique<AppState>(session, settings, nullptr, std::make_shared<HistoryService>(storage), nullptr,
                                              nullptr, nullptr, storage, nullptr, nullptr, store, std::nullopt,
                                              std::nullopt, dependencies);
        // A fresh session folder means AppState must settle on signedOut before the overlay and
        // section are made from it.
        ASSERT_TRUE(processEventsUntil(
            [&] { return appState->authState().kind() == authflow::AuthState::Case::signedOut; }));
        account = std::make_unique<AppStateAccountEnvironment>(*appState);
        overlay = std::make_unique<MagicLinkAuthOverlayModel>(*account, draftEmail, SystemClock::shared(),
                                                              MainQueue::scheduler());
        // The overlay model is made to appear here, so it is already showing the email step when
        // each test begins.
        overlay->appear();
        section = std::make_unique<AccountSettingsSection>(*account, SettingsSectionContract{draft, [] {}}, [] {}, [] {});
    }

    // Finds the card's label by its object name; the tests compare its whole text.
    QString cardText() const { return section->accountCard()->findChild<QLabel*>(QStringLiteral("accountText"))->text(); }
    QString cardButton() const { return section->accountCard()->button()->text(); }

    void signInWith(const std::function<QString(const QString&)>& typeCode) {
        // The surrounding spaces and capital letters check that sendCode trims and lowercases the
        // address, as the next check on mode().email shows.
        overlay->setDraftEmail(QStringLiteral("  Ada@Example.org "));
        overlay->sendCode();
        // The message streamed after a failed wait prints the overlay's error, or "no error" when
        // it has none.
        ASSERT_TRUE(processEventsUntil([&] { return overlay->mode().step == Step::code; }, 15000))
            << overlay->errorMessage().value_or("no error").toStdString();
        EXPECT_EQ(overlay->mode().email, "ada@example.org");
        // The fake backend records the code it issued for each address, looked up here by the
        // normalised address.
        const auto code = backend.lastCode(QStringLiteral("ada@example.org"));
        ASSERT_TRUE(code);
        // typeCode lets a test change how the user types the code, for example in other digits,
        // before it is submitted.
        overlay->setDraftCode(typeCode(*code));
        // Submission must be allowed once the code is filled in; if not, verifyCode would not
        // reach the account step.
        ASSERT_TRUE(overlay->canSubmitCode());
        overlay->verifyCode();
        ASSERT_TRUE(processEventsUntil([&] { return overlay->mode().step == Step::account; }, 15000))
            << overlay->errorMessage().value_or("no error").toStdString();
    }

    // Members are built in the order they are declared. tmp must come before defaults and storage,
    // which take paths inside it, and it is destroyed last, after everything that writes there.
    test::TemporaryFolderScope tmp;
    test::FakeAuthBackend backend;
    UserDefaults defaults{tmp.filePath(QStringLiteral("defaults.conf"))};
    // The URL opener always reports success and opens nothing.
    authflow::OAuthSessionCoordinator coordinator{[](const QUrl&) { return true; }};
    std::shared_ptr<authflow::AuthStore> store;
    std::shared_ptr<StorageService> storage = std::make_shared<StorageService>(tmp.filePath("posture.db"), defaults);
    std::shared_ptr<SettingsService> settings = std::make_shared<SettingsService>(storage);
    std::shared_ptr<test::FakeSessionService> session = std::make_shared<test::FakeSessionService>();
    std::unique_ptr<AppState> appState;
    std::unique_ptr<AppStateAccountEnvironment> account;
    // The overlay model is handed this string, and the sign-out test finds the signed-in address
    // still here afterwards.
    QString draftEmail;
    // The default settings record that the section's contract is built from.
    UserSettings draft = UserSettings::makeDefault(UserSettings::singletonID());
    std::unique_ptr<MagicLinkAuthOverlayModel> overlay;
    std::unique_ptr<AccountSettingsSection> section;
};

TEST_F(SignInEndToEnd, ACodeFromTheServerSignsInAndSignOutReturnsToTheSignedOutCard) {
    EXPECT_EQ(cardButton(), "Sign In");
    signInWith([](const QString& code) { return code; });
    EXPECT_EQ(overlay->accountEmail(), QString("ada@example.org"));
    EXPECT_EQ(cardText(), "Signed in as ada@example.org");
    EXPECT_EQ(cardButton(), "Manage Sign-In");

    overlay->signOut();
    // After sign-out the overlay goes back to the email step and the card shows Sign In again.
    ASSERT_TRUE(processEventsUntil([&] { return overlay->mode().step == Step::email; }, 15000));
    EXPECT_EQ(appState->authState().kind(), authflow::AuthState::Case::signedOut);
    EXPECT_EQ(draftEmail, "ada@example.org");
    EXPECT_EQ(cardButton(), "Sign In");
}

TEST_F(SignInEndToEnd, ACodeTypedInArabicIndicDigitsIsAccepted) {
    signInWith([](const QString& code) {
        QString typed;
        // digitValue turns each ASCII digit into 0 to 9, and adding 0x0660 gives the Arabic-Indic
        // digit of the same value, so "7" becomes U+0667.
        for (QChar digit : code) typed += QChar(0x0660 + digit.digitValue());
        return typed;
    });
    // A code in Arabic-Indic digits must not count as a failed attempt.
    EXPECT_EQ(overlay->failedAttempts(), 0);
    EXPECT_EQ(cardText(), "Signed in as ada@example.org");
}

TEST_F(SignInEndToEnd, AWrongCodeUsesOneAttempt) {
    overlay->setDraftEmail(QStringLiteral("ada@example.org"));
    overlay->sendCode();
    ASSERT_TRUE(processEventsUntil([&] { return overlay->mode().step == Step::code; }, 15000));
    const QString code = *backend.lastCode(QStringLiteral("ada@example.org"));
    // Picks whichever of the two codes differs from the issued one, so the guess is always wrong.
    overlay->setDraftCode(code == "000000" ? "111111" : "000000");
    overlay->verifyCode();
    // Waits for the submission to finish rather than for a step change, because a wrong code
    // leaves the overlay at the code step.
    ASSERT_TRUE(processEventsUntil([&] { return !overlay->isSubmitting(); }, 15000));
    EXPECT_EQ(overlay->failedAttempts(), 1);
    EXPECT_EQ(overlay->attemptsLine(), QString("4 attempts remaining"));
    EXPECT_EQ(overlay->errorMessage(), QString("That code did not work or has expired."));
    EXPECT_EQ(cardButton(), "Sign In");
}

TEST_F(SignInEndToEnd, TheSettingsPageHostsTheAccountTabAndTheOverlay) {
    // Unlike the fixture's section, this page builds its own section and overlay from appState.
    std::unique_ptr<SettingsView> page(makeBoundSettingsView(*appState));
    page->resize(560, 640);
    page->show();
    page->appear();
    page->selectSection(SettingsSection::account);
    auto* account = qobject_cast<AccountSettingsSection*>(page->sectionView());
    ASSERT_TRUE(account);
    account->accountCard()->button()->click();
    // Clicking the card's button while signed out makes AppState show the auth sheet, and the page
    // hosts the overlay for it.
    EXPECT_TRUE(appState->showingAuthSheet());
    auto* overlay = qobject_cast<MagicLinkAuthOverlay*>(page->signInOverlay());
    ASSERT_TRUE(overlay);
    overlay->model().setDraftEmail(QStringLiteral("ada@example.org"));
    overlay->model().sendCode();
    ASSERT_TRUE(processEventsUntil([&] { return overlay->model().mode().step == Step::code; }, 15000));
    // The page's draft address outlives the overlay.
    EXPECT_EQ(page->model().draftAuthEmail(), "ada@example.org");
    processEventsUntil([] { return false; }, 300);  // the overlay's fade-in
    // An image twice the page's size with a device pixel ratio of 2 renders the page at logical
    // size and double resolution.
    QImage image(page->size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    page->render(&image);
    savePicture(image, QStringLiteral("settings-page-sign-in-overlay.png"));

    // Closing the overlay hides the auth sheet and removes the overlay from the page.
    overlay->findChild<QAbstractButton*>(QStringLiteral("closeButton"))->click();
    EXPECT_FALSE(appState->showingAuthSheet());
    EXPECT_EQ(page->signInOverlay(), nullptr);

    appState->setShowingAuthSheet(false);
    page->selectSection(SettingsSection::account);
    processEventsUntil([] { return false; }, 400);  // the overlay's fade-out
    QImage accountImage(page->size() * 2, QImage::Format_ARGB32_Premultiplied);
    accountImage.setDevicePixelRatio(2);
    page->render(&accountImage);
    savePicture(accountImage, QStringLiteral("settings-page-account.png"));
}

TEST_F(SignInEndToEnd, OnTheSettingsPageTheOverlayTakesTheKeyboardAndEscapeClosesIt) {
    std::unique_ptr<SettingsView> page(makeBoundSettingsView(*appState));
    page->resize(560, 640);
    page->show();
    // The window is made active so that the overlay can take keyboard focus.
    QApplication::setActiveWindow(page.get());
    page->appear();
    page->selectSection(SettingsSection::account);
    auto* account = qobject_cast<AccountSettingsSection*>(page->sectionView());
    ASSERT_TRUE(account);
    account->accountCard()->button()->click();
    auto* overlay = qobject_cast<MagicLinkAuthOverlay*>(page->signInOverlay());
    ASSERT_TRUE(overlay);
    // Focus arrives only after events run; the first widget to get it must be the overlay's email
    // field.
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() != nullptr; }));
    EXPECT_EQ(QApplication::focusWidget(), overlay->findChild<QWidget*>(QStringLiteral("emailField")));
    // Tab goes round the card, never to the page's tabs or its Account card.
    for (int i = 0; i < 5; ++i) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        // Each Tab goes to whichever widget has focus at that moment, and focus must stay inside
        // the overlay.
        QApplication::sendEvent(QApplication::focusWidget(), &tab);
        ASSERT_TRUE(overlay->isAncestorOf(QApplication::focusWidget()));
    }
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // Escape is sent to the focused field inside the overlay, and it closes the sheet in the same
    // way the close button does.
    QApplication::sendEvent(QApplication::focusWidget(), &escape);
    EXPECT_FALSE(appState->showingAuthSheet());
    EXPECT_EQ(page->signInOverlay(), nullptr);
}

}  // namespace
