/*
 * Builds reminder and recalibration-prompt panels through OverlayPanelFactory and checks their
 * form, placement, animation and shutdown. The fixture shares one FakeScreens with the factory, so
 * each test sets the screens before asking for a panel, and a panel takes the notch form only when
 * a notched built-in screen is present. Notch panels drive a shared ReminderToastState's
 * presentation progress from 0 to 1 on show and back down before closing. closeOverlayPanel hides
 * card panels at once but keeps pill panels alive until their collapse ends. A final group checks
 * the spring curves behind those timings.
 */
#include "views/kit/OverlayWindow.h"
#include "views/kit/SpringAnimation.h"
#include "views/reminders/ReminderOverlayPanels.h"

#include "support/FakeScreens.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPointer>

namespace alignetta {
namespace {

using test::FakeScreens;

ScreenInfo plainScreen(QRectF frame) {
    ScreenInfo info;
    info.identifier = "plain";
    info.displayID = 2;
    info.frame = frame;
    return info;
}

// Matches the 1512-wide screen with 657-wide areas on each side, leaving a 198-wide cutout.
ScreenInfo notchedScreen() {
    ScreenInfo info;
    info.identifier = "builtin";
    info.displayID = 1;
    info.frame = QRectF(0, 0, 1512, 982);
    info.auxiliaryTopLeftArea = QRectF(0, 0, 657, 32);
    info.auxiliaryTopRightArea = QRectF(855, 0, 657, 32);
    return info;
}


// The factory holds the same screens pointer as the fixture, so changes to screens made later in a
// test reach panels created afterwards.
struct PanelFixture : ::testing::Test {
    std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>();
    OverlayPanelFactory factory{screens};
    std::shared_ptr<ReminderToastState> state = std::make_shared<ReminderToastState>(60, 12);

    // Every reminder request carries the fixture's shared state, so tests can read the
    // presentation progress the panel writes.
    ReminderPanelRequest reminder(ReminderPresentationStyle style, std::function<void()> dismiss = {}) {
        return {style, state, ReminderColorPalette::sky, "", "", std::move(dismiss)};
    }
    MiniRecalibrationPanelRequest prompt(ReminderPresentationStyle style) {
        return {style, ReminderColorPalette::mint, "", "", 3.0};
    }
};

using OverlayPanelTests = PanelFixture;

TEST_F(OverlayPanelTests, PopupReminderKeepsTheTopCentreOfThePopupPlace) {
    screens->main = plainScreen(QRectF(0, 0, 1440, 900));
    auto panel = factory.makeReminderPanel(reminder(ReminderPresentationStyle::popup));
    ASSERT_EQ(panel->form(), OverlayPanel::Form::popup);
    auto* popup = dynamic_cast<ReminderOverlayWindow*>(panel.get());
    ASSERT_TRUE(popup);
    const QRectF card = popup->cardFrame();
    EXPECT_NEAR(card.center().x(), 720, 0.5);
    EXPECT_EQ(card.top(), 60);
    // The card is 317×67, wider than the 288-wide popup place, and is centred on 1440 / 2 = 720 at
    // the place's top of 60.
    EXPECT_EQ(card.size(), QSizeF(317, 67));
    EXPECT_TRUE(QRectF(popup->windowFrame()).contains(card)) << "the window is sized to the card, not cut at 288";
}

TEST_F(OverlayPanelTests, PromptCardSitsAtThePopupPlaceOnAScreenWithAnOrigin) {
    screens->main = plainScreen(QRectF(1920, 200, 1440, 900));
    auto panel = factory.makeMiniRecalibrationPanel(prompt(ReminderPresentationStyle::popup));
    auto* popup = dynamic_cast<MiniRecalibrationOverlayWindow*>(panel.get());
    ASSERT_TRUE(popup);
    // The prompt card keeps the 288×118 place; both coordinates shift by the screen's origin.
    EXPECT_EQ(popup->cardFrame(), QRectF(1920 + 576, 260, 288, 118));
}

TEST_F(OverlayPanelTests, NotchStyleFallsBackToTheCardWithoutANotchScreen) {
    screens->main = plainScreen(QRectF(0, 0, 1440, 900));
    // builtIn is left empty, so no screen qualifies as a notch screen and both requests fall back
    // to the popup form.
    screens->all = {*screens->main};
    EXPECT_EQ(factory.makeReminderPanel(reminder(ReminderPresentationStyle::notch))->form(), OverlayPanel::Form::popup);
    EXPECT_EQ(factory.makeMiniRecalibrationPanel(prompt(ReminderPresentationStyle::notch))->form(),
              OverlayPanel::Form::popup);
}

TEST_F(OverlayPanelTests, NotchPanelsHangFromTheNotch) {
    screens->main = plainScreen(QRectF(-1920, 0, 1920, 1080));
    screens->all = {*screens->main, notchedScreen()};
    screens->builtIn = {1};
    auto panel = factory.makeReminderPanel(reminder(ReminderPresentationStyle::notch));
    auto* notch = dynamic_cast<NotchReminderOverlayWindow*>(panel.get());
    ASSERT_TRUE(notch);
    // The expanded pill sits over the notched screen's cutout even though the main screen is a
    // different display.
    EXPECT_EQ(notch->expandedFrame(), QRectF(597.5, 0, 317, 101));
    EXPECT_EQ(notch->windowFrame().top(), 0) << "the pill's top meets the screen's top";
    // The window is centred on the screen's middle, 1512 / 2 = 756, within a pixel.
    EXPECT_NEAR(notch->windowFrame().center().x() + 0.5, 756, 1);

    auto promptPanel = factory.makeMiniRecalibrationPanel(prompt(ReminderPresentationStyle::notch));
    auto* notchPrompt = dynamic_cast<NotchMiniRecalibrationOverlayWindow*>(promptPanel.get());
    ASSERT_TRUE(notchPrompt);
    // The prompt pill is 2.5 × the 198 cutout, so its window must be at least 495 wide.
    EXPECT_GE(notchPrompt->windowFrame().width(), 2.5 * 198) << "the 495-wide pill is not cut";
    EXPECT_TRUE(notchPrompt->window()->testAttribute(Qt::WA_TransparentForMouseEvents)) << "the notch prompt ignores clicks";
    EXPECT_FALSE(notch->window()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(OverlayPanelTests, NotchReminderExpandsOnShowAndCollapsesBeforeClosing) {
    screens->main = notchedScreen();
    screens->all = {notchedScreen()};
    screens->builtIn = {1};
    // A leftover progress from an earlier use is set first to show that creating the panel resets
    // it.
    state->setPresentationProgress(0.7);
    auto panel = factory.makeReminderPanel(reminder(ReminderPresentationStyle::notch));
    EXPECT_EQ(state->presentationProgress(), 0) << "created collapsed";
    panel->show();
    EXPECT_EQ(state->presentationProgress(), 0) << "the expansion is posted";
    EXPECT_TRUE(test::processEventsUntil([&] { return state->presentationProgress() == 1; }));

    bool completed = false;
    QElapsedTimer timer;
    timer.start();
    panel->collapse([&] { completed = true; });
    EXPECT_TRUE(test::processEventsUntil([&] { return completed; }));
    // The collapse callback fires only after the collapse spring has mostly run, at least 235 ms.
    EXPECT_GE(timer.elapsed(), 235);
    EXPECT_LT(state->presentationProgress(), 0.05) << "nearly closed when the panel goes";
}

TEST_F(OverlayPanelTests, CloseOverlayPanelHidesCardsAtOnceAndPillsAfterTheirCollapse) {
    screens->main = plainScreen(QRectF(0, 0, 1440, 900));
    auto card = factory.makeMiniRecalibrationPanel(prompt(ReminderPresentationStyle::popup));
    card->show();
    auto* cardPanel = dynamic_cast<OverlayPanelBase*>(card.get());
    EXPECT_TRUE(cardPanel->isVisible());
    closeOverlayPanel(card);
    EXPECT_FALSE(cardPanel->isVisible());

    screens->main = notchedScreen();
    screens->all = {notchedScreen()};
    screens->builtIn = {1};
    auto pill = factory.makeMiniRecalibrationPanel(prompt(ReminderPresentationStyle::notch));
    auto* pillPanel = dynamic_cast<NotchMiniRecalibrationOverlayWindow*>(pill.get());
    pill->show();
    // The pill is fully expanded before closing so the close has a collapse to run.
    EXPECT_TRUE(test::processEventsUntil([&] { return pillPanel->state()->presentationProgress() == 1; }));
    std::weak_ptr<OverlayPanel> weak = pill;
    closeOverlayPanel(pill);
    // The test drops its own owner; only the close still holds the panel, which is why pillPanel
    // stays usable here.
    pill.reset();
    EXPECT_TRUE(pillPanel->isVisible()) << "still collapsing, kept alive by the close";
    EXPECT_TRUE(test::processEventsUntil([&] { return weak.expired(); }));
}

TEST_F(OverlayPanelTests, NotchPromptRestartsItsLineWhenItOpens) {
    // A ManualScheduler fixes the clock so the prompt's start time can be compared exactly.
    auto clock = std::make_shared<ManualScheduler>(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));
    OverlayPanelFactory timedFactory(screens, clock);
    screens->main = notchedScreen();
    screens->all = {notchedScreen()};
    screens->builtIn = {1};
    auto panel = timedFactory.makeMiniRecalibrationPanel(prompt(ReminderPresentationStyle::notch));
    auto* pill = dynamic_cast<NotchMiniRecalibrationOverlayWindow*>(panel.get());
    // The clock moves on after creation so that a start time taken when the panel was made would
    // no longer match.
    clock->advance(std::chrono::milliseconds(5000));
    pill->animateIn();
    EXPECT_EQ(pill->state()->startedAt(), clock->now());
    EXPECT_EQ(pill->state()->presentationProgress(), 0);
    pill->dismiss();
}

// The dismiss callback resets the only owner from inside the click that triggers it.
TEST_F(OverlayPanelTests, DestroyingAPanelFromItsOwnClickIsSafe) {
    screens->main = plainScreen(QRectF(0, 0, 1440, 900));
    OverlayPanelPtr panel;
    panel = factory.makeReminderPanel(reminder(ReminderPresentationStyle::popup, [&] { panel.reset(); }));
    auto* popup = dynamic_cast<ReminderOverlayWindow*>(panel.get());
    // QPointer becomes null when the window is deleted, letting the test watch for deletion
    // without holding the window alive.
    QPointer<kit::OverlayWindow> window = popup->window();
    panel->show();
    QWidget* card = window->content();
    const QPointF centre = QRectF(card->rect()).center();
    // A press followed by a release is sent straight to the card to make one click.
    QMouseEvent press(QEvent::MouseButtonPress, centre, card->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, card->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(card, &release);
    EXPECT_FALSE(panel);
    // The window outlives the click handler and is deleted during a later event loop turn.
    EXPECT_TRUE(test::processEventsUntil([&] { return window.isNull(); })) << "the window goes on a later turn";
}

TEST(SpringTests, SpringsSettleOnTheirTargetWithinTheirTimings) {
    // Two numbers per spring; expand is expected to settle within half a second.
    const kit::Spring expand{0.28, 0.88};
    const kit::Spring collapse{0.22, 0.92};
    EXPECT_EQ(expand.value(0), 0);
    EXPECT_NEAR(expand.value(expand.settleDuration()), 1, 0.002);
    EXPECT_LT(expand.settleDuration(), 0.5);
    // By 0.24 s the collapse is within 0.01 of its target, which matches the 235 ms minimum wait
    // in the collapse test above.
    EXPECT_NEAR(collapse.value(0.24), 1, 0.01) << "the collapse is all but done when the panel closes";
    double previous = 0;
    // The expand curve must rise at every 10 ms step over its first 0.2 s, with no dip.
    for (double t = 0.01; t < 0.2; t += 0.01) {
        EXPECT_GT(expand.value(t), previous) << t;
        previous = expand.value(t);
    }
    // With a second value of 1.0 the curve must not go past its target, even long after settling.
    const kit::Spring critical{0.3, 1.0};
    EXPECT_NEAR(critical.value(critical.settleDuration()), 1, 0.002);
    EXPECT_LE(critical.value(5), 1.0);
}

}  // namespace
}  // namespace alignetta
