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

using namespace alignetta;
using namespace alignetta::settings;
using authflow::AuthState;

namespace {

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
    void open() {
        environment.sheet = true;
        overlay = std::make_unique<MagicLinkAuthOverlay>(environment, draftEmail, clock, clock);
        overlay->resize(560, 640);
        overlay->show();
        QApplication::processEvents();
    }
    template <typename T = QWidget>
    T* part(const char* name) const {
        return overlay->findChild<T*>(QString::fromLatin1(name));
    }
    void render(const QString& name) { test::renderToPng(*overlay, name); }

    test::FakeAccountEnvironment environment;
    QString draftEmail;
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::unique_ptr<MagicLinkAuthOverlay> overlay;
};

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

    environment.state = test::signedInAs(QString("ada@example.org"));
    open();
    part<QAbstractButton>("doneButton")->click();
    EXPECT_FALSE(environment.sheet);
}

TEST_F(OverlayWidgetFixture, StepsRenderAndFollowTheModel) {
    environment.configurationMessage = std::nullopt;
    open();
    auto* field = part<QLineEdit>("emailField");
    ASSERT_TRUE(field);
    auto* continueButton = part<QAbstractButton>("continueButton");
    EXPECT_FALSE(continueButton->isEnabled());
    field->setText(QString());
    field->insert(QStringLiteral("Ada@Example.org"));
    EXPECT_EQ(draftEmail, "Ada@Example.org");
    EXPECT_TRUE(continueButton->isEnabled());
    // Return in the field sends nothing.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(field, &enter);
    EXPECT_TRUE(environment.calls.empty());
    render(QStringLiteral("sign-in-email-step.png"));

    continueButton->click();
    EXPECT_EQ(continueButton->text(), "Sending...");
    environment.complete(AuthState::awaitingEmailCode(QStringLiteral("ada@example.org")));
    QApplication::processEvents();
    auto* input = part<DigitCodeInput>("digitCodeInput");
    ASSERT_TRUE(input);
    EXPECT_FALSE(input->field()->hasFocus());  // never focused before a click
    QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral("12 34-56"));
    QApplication::sendEvent(input->field(), &typed);
    EXPECT_EQ(overlay->model().draftCode(), "123456");
    auto* signIn = part<QAbstractButton>("signInButton");
    EXPECT_TRUE(signIn->isEnabled());
    EXPECT_EQ(part<QAbstractButton>("resendButton")->text(), "Resend in 60s");
    signIn->click();
    environment.complete(AuthState::failed(QStringLiteral("That code did not work or has expired.")));
    EXPECT_EQ(part<QLabel>("attemptsLine")->text(), "4 attempts remaining");
    EXPECT_TRUE(part<QLabel>("attemptsLine")->isVisibleTo(overlay.get()));
    render(QStringLiteral("sign-in-code-step.png"));

    signIn->click();
    environment.complete(test::signedInAs(QString("ada@example.org")));
    QApplication::processEvents();
    EXPECT_EQ(part<QLabel>("title")->text(), "Signed In");
    EXPECT_EQ(part<QLabel>("accountLine")->text(), "ada@example.org");
    EXPECT_TRUE(environment.sheet);
    render(QStringLiteral("sign-in-account-step.png"));
}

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

}  // namespace
