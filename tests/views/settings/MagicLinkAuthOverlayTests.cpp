/*
 * Tests for the sign-in overlay widget, driven through a fake account environment and a manual
 * scheduler. The first fixture shows the overlay on its own and finds its parts by object name.
 * The second parents the overlay to a page with its own field and button, inside an active window,
 * to check focus and keyboard handling. Each test moves the flow by passing an AuthState to
 * environment.complete, then runs processEvents so the rebuilt step appears. A close shows as
 * environment.sheet turning false, and environment.calls records what the overlay sent.
 */
#include "views/settings/MagicLinkAuthOverlay.h"

#include "AccountFakes.h"
#include "RenderToPng.h"
#include "platform/Scheduler.h"
#include "views/settings/DigitCodeInput.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

using namespace alignetta;
using namespace alignetta::settings;
using authflow::AuthState;

namespace {

// Sends a press and then a release at a point given in the widget's own coordinates, with the
// global position mapped from it. The press lists LeftButton among the held buttons and the
// release lists none, as a real click would. sendEvent delivers both synchronously, so the
// overlay's handlers have run by the time this returns.
void clickAt(QWidget* widget, QPointF point) {
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, point, widget->mapToGlobal(point), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

// The overlay over a 560 x 640 page, on a manual clock.
class OverlayWidgetFixture : public ::testing::Test {
protected:
    // Sets sheet to true before building the overlay, so that a later false can only come from the
    // overlay closing itself. Calling open again replaces the unique_ptr, which destroys the
    // previous overlay first. processEvents lets the show and the layout settle before the test
    // reads any geometry.
    void open() {
        environment.sheet = true;
        overlay = std::make_unique<MagicLinkAuthOverlay>(environment, draftEmail, clock, clock);
        overlay->resize(560, 640);
        overlay->show();
        QApplication::processEvents();
    }
    // Returns the first child with this object name that is of type T, or null when there is none.
    // A part left over from an earlier step can still match here.
    template <typename T = QWidget>
    T* part(const char* name) const {
        return overlay->findChild<T*>(QString::fromLatin1(name));
    }
    void render(const QString& name) { test::renderToPng(*overlay, name); }

    test::FakeAccountEnvironment environment;
    QString draftEmail;
    // The scheduler only moves when a test advances it, and none of these tests do. That is why
    // the resend countdown still reads its full 60s.
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<MagicLinkAuthOverlay> overlay;
};

// The card is 368 wide inside a 560 wide overlay, with its centre at x 280, so it spans 96 to 464.
// A click at (10, 10) lands on the backdrop and closes the overlay. A click on the card leaves it
// open.
TEST_F(OverlayWidgetFixture, ClosesOnlyByTheBackdropTheCloseButtonOrDone) {
    open();
    QWidget* card = overlay->card();
    EXPECT_EQ(card->width(), 368);
    EXPECT_EQ(QRectF(card->geometry()).center().x(), 280);
    clickAt(overlay.get(), card->geometry().center());  // on the card: stays
    EXPECT_TRUE(environment.sheet);
    clickAt(overlay.get(), QPointF(10, 10));
    EXPECT_FALSE(environment.sheet);

    open();
    part<QAbstractButton>("closeButton")->click();
    EXPECT_FALSE(environment.sheet);

    // With a signed-in state the overlay opens on the account step, which is where the Done button
    // is.
    environment.state = test::signedInAs(QString("ada@example.org"));
    open();
    part<QAbstractButton>("doneButton")->click();
    EXPECT_FALSE(environment.sheet);
}

TEST_F(OverlayWidgetFixture, StepsRenderAndFollowTheModel) {
    // With no configuration message the email step is interactive, and Continue depends only on
    // the address.
    environment.configurationMessage = std::nullopt;
    open();
    auto* field = part<QLineEdit>("emailField");
    ASSERT_TRUE(field);
    auto* continueButton = part<QAbstractButton>("continueButton");
    // The draft address is still empty here, so Continue stays disabled.
    EXPECT_FALSE(continueButton->isEnabled());
    field->setText(QString());
    // Typing writes into the fixture's draftEmail exactly as entered, with its case kept.
    field->insert(QStringLiteral("Ada@Example.org"));
    EXPECT_EQ(draftEmail, "Ada@Example.org");
    EXPECT_TRUE(continueButton->isEnabled());
    // Return in the field sends nothing.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    // An empty calls list means pressing Return neither submitted the address nor started a send.
    EXPECT_TRUE(environment.calls.empty());
    render(QStringLiteral("sign-in-email-step.png"));

    continueButton->click();
    // The button shows its busy text until the environment completes the request.
    EXPECT_EQ(continueButton->text(), "Sending...");
    environment.complete(AuthState::awaitingEmailCode(QStringLiteral("ada@example.org")));
    QApplication::processEvents();
    auto* input = part<DigitCodeInput>("digitCodeInput");
    ASSERT_TRUE(input);
    // The code field must not take the focus on its own when the step appears.
    EXPECT_FALSE(input->field()->hasFocus());  // never focused before a click
    // One key event carrying "12 34-56" ends up as the draft code 123456, so the space and the
    // dash are dropped.
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("12 34-56"));
    QApplication::sendEvent(input->field(), &typed);
    EXPECT_EQ(overlay->model().draftCode(), "123456");
    auto* signIn = part<QAbstractButton>("signInButton");
    EXPECT_TRUE(signIn->isEnabled());
    EXPECT_EQ(part<QAbstractButton>("resendButton")->text(), "Resend in 60s");
    signIn->click();
    // After one rejected code the attempts line appears and reads 4 remaining.
    environment.complete(AuthState::failed(QStringLiteral("That code did not work or has expired.")));
    EXPECT_EQ(part<QLabel>("attemptsLine")->text(), "4 attempts remaining");
    EXPECT_TRUE(part<QLabel>("attemptsLine")->isVisibleTo(overlay.get()));
    render(QStringLiteral("sign-in-code-step.png"));

    // A second attempt succeeds. The overlay switches to the account step but stays open until
    // Done or a close.
    signIn->click();
    environment.complete(test::signedInAs(QString("ada@example.org")));
    QApplication::processEvents();
    EXPECT_EQ(part<QLabel>("title")->text(), "Signed In");
    EXPECT_EQ(part<QLabel>("accountLine")->text(), "ada@example.org");
    EXPECT_TRUE(environment.sheet);
    render(QStringLiteral("sign-in-account-step.png"));
}

// The message contains markup, so a plain-text label must show the tags literally. Continue stays
// disabled even though a draft address is already filled in.
TEST_F(OverlayWidgetFixture, ShowsTheConfigurationMessageAsPlainText) {
    environment.configured = false;
    environment.configurationMessage = QStringLiteral("Sign-in is <b>not</b> configured.");
    draftEmail = QStringLiteral("ada@example.org");
    open();
    auto* line = part<QLabel>("configurationLine");
    ASSERT_TRUE(line);
    EXPECT_TRUE(line->isVisibleTo(overlay.get()));
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    EXPECT_FALSE(part<QAbstractButton>("continueButton")->isEnabled());
    render(QStringLiteral("sign-in-not-configured.png"));
}

// The overlay laid over a page that has controls of its own, in an active
// window, as the Settings page holds it.
class OverlayKeyboardFixture : public ::testing::Test {
protected:
    // Builds a fresh page for each call, so reopening destroys the old page and the overlay it
    // owns. The focus is placed on behindField before the overlay is created, so the tests can
    // check that the overlay takes the focus away from the page. An ASSERT failure inside this
    // helper only returns from open.
    void open() {
        page = std::make_unique<QWidget>();
        page->resize(560, 640);
        auto* behindField = new QLineEdit(page.get());
        behindField->setObjectName(QStringLiteral("behindField"));
        auto* behindButton = new QPushButton(QStringLiteral("Behind"), page.get());
        behindButton->setObjectName(QStringLiteral("behindButton"));
        behindButton->move(0, 40);
        page->show();
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        behindField->setFocus();  // where the focus was before the overlay opened
        environment.sheet = true;
        overlay = new MagicLinkAuthOverlay(environment, draftEmail, clock, clock, page.get());
        overlay->resize(page->size());
        overlay->show();
        QApplication::processEvents();
    }
    // The part of the step shown (a step left behind waits for deletion).
    template <typename T = QWidget>
    T* part(const char* name) const {
        for (T* found : overlay->findChildren<T*>(QString::fromLatin1(name)))
            if (found->isVisibleTo(overlay)) return found;
        return nullptr;
    }
    static QWidget* focused() { return QApplication::focusWidget(); }
    // Where the focus goes on `count` presses of Tab (or Shift+Tab).
    QStringList tabThrough(int count, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QStringList visited;
        for (int i = 0; i < count; ++i) {
            QTest::keyClick(focused() ? focused() : page.get(), Qt::Key_Tab, modifiers);
            visited << (focused() ? focused()->objectName() : QStringLiteral("<none>"));
            EXPECT_TRUE(focused() && overlay->isAncestorOf(focused())) << visited.join(", ").toStdString();
        }
        return visited;
    }

    test::FakeAccountEnvironment environment;
    QString draftEmail = QStringLiteral("ada@example.org");
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<QWidget> page;
    MagicLinkAuthOverlay* overlay = nullptr;  // owned by the page
};

TEST_F(OverlayKeyboardFixture, TheAddressFieldTakesTheFocusAndTabStaysInTheCard) {
    open();
    ASSERT_EQ(focused(), part("emailField"));
    // Forward and back, around the card more than once: never behind the backdrop.
    const QStringList forward = tabThrough(6);
    EXPECT_TRUE(forward.contains("emailField"));
    EXPECT_TRUE(forward.contains("continueButton"));
    EXPECT_TRUE(forward.contains("closeButton"));
    const QStringList backward = tabThrough(6, Qt::ShiftModifier);
    EXPECT_TRUE(backward.contains("emailField"));
    EXPECT_TRUE(backward.contains("continueButton"));

    // A step built anew keeps the focus inside too.
    part<QAbstractButton>("continueButton")->click();
    environment.complete(AuthState::awaitingEmailCode(QStringLiteral("ada@example.org")));
    QApplication::processEvents();
    ASSERT_TRUE(part("signInButton"));
    // Straight after a rebuild the focus may be on the overlay itself rather than on one of its
    // children, so both count as inside.
    ASSERT_TRUE(focused() && (focused() == overlay || overlay->isAncestorOf(focused())));
    const QStringList codeStep = tabThrough(8);
    EXPECT_TRUE(codeStep.contains("useDifferentEmailButton"));
    // Going back to the email step puts the focus in the address field again.
    part<QAbstractButton>("useDifferentEmailButton")->click();
    QApplication::processEvents();
    EXPECT_EQ(focused(), part("emailField"));
}

// Escape must close the overlay from each step and from each kind of focused part, without sending
// or cancelling anything.
TEST_F(OverlayKeyboardFixture, EscapeClosesInEveryStep) {
    struct Case {
        const char* name;
        AuthState state;
        const char* focusedPart;  // where Escape is pressed; null: wherever the focus is
    };
    const Case cases[] = {
        {"email step, in the field", AuthState::signedOut(), "emailField"},
        {"email step, on Continue", AuthState::signedOut(), "continueButton"},
        {"code step, in the code", AuthState::awaitingEmailCode(QStringLiteral("ada@example.org")), "digitCodeField"},
        {"code step, on Use Different Email", AuthState::awaitingEmailCode(QStringLiteral("ada@example.org")),
         "useDifferentEmailButton"},
        {"account step", test::signedInAs(QString("ada@example.org")), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The state is set before open, so the overlay is built directly on that step.
        environment.state = c.state;
        open();
        QWidget* target = focused();
        // With no part named, Escape goes to whatever widget the overlay focused when it opened.
        if (c.focusedPart) {
            target = part(c.focusedPart);
            ASSERT_TRUE(target);
            target->setFocus();
        }
        ASSERT_TRUE(target);
        ASSERT_TRUE(environment.sheet);
        QTest::keyClick(target, Qt::Key_Escape);
        EXPECT_FALSE(environment.sheet);
        EXPECT_TRUE(environment.calls.empty());  // closing sends and cancels nothing
    }
}

}  // namespace
