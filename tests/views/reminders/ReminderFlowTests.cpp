// The alert service showing and closing real panels: a reminder appears as
// the floating card and one click on the card ends it; a second prompt
// replaces the first.
#include "monitoring/AlertService.h"
#include "monitoring/RecordingStore.h"
#include "views/kit/OverlayWindow.h"
#include "views/reminders/ReminderOverlayPanels.h"

#include "support/FakeScreens.h"
#include "support/TestMain.h"

#include <gtest/gtest.h>

#include <QMouseEvent>

namespace alignetta {
namespace {

// The real factory, remembering what it built.
class KeepingFactory final : public ReminderPanelFactory {
public:
    // Wraps the real OverlayPanelFactory, so panels are built and shown as in the app while each
    // one is also recorded in built.
    explicit KeepingFactory(std::shared_ptr<const ScreenProvider> screens) : factory_(std::move(screens)) {}

    OverlayPanelPtr makeReminderPanel(const ReminderPanelRequest& request) override {
        return keep(factory_.makeReminderPanel(request));
    }
    OverlayPanelPtr makeMiniRecalibrationPanel(const MiniRecalibrationPanelRequest& request) override {
        return keep(factory_.makeMiniRecalibrationPanel(request));
    }

    // Weak pointers, so recording a panel does not keep it alive. A test can check expired() to
    // see that a closed panel was released.
    std::vector<std::weak_ptr<OverlayPanel>> built;

private:
    OverlayPanelPtr keep(OverlayPanelPtr panel) {
        built.push_back(panel);
        return panel;
    }
    OverlayPanelFactory factory_;
};

// Returns false when the panel has been freed or is not an OverlayPanelBase, so a closed and
// released panel counts as not shown.
bool shown(const std::weak_ptr<OverlayPanel>& weak) {
    auto panel = std::dynamic_pointer_cast<OverlayPanelBase>(weak.lock());
    return panel && panel->isVisible();
}

struct ReminderFlowTests : ::testing::Test {
    // The one ManualScheduler fills both scheduler slots of the dependencies, so tests move time
    // and run due work by hand.
    std::shared_ptr<ManualScheduler> clock = std::make_shared<ManualScheduler>();
    std::shared_ptr<test::FakeScreens> screens = std::make_shared<test::FakeScreens>();
    std::shared_ptr<KeepingFactory> panels = std::make_shared<KeepingFactory>(screens);
    std::shared_ptr<test::RecordingStore> store = std::make_shared<test::RecordingStore>();
    std::unique_ptr<AlertService> alerts;
    UserSettings settings;

    ReminderFlowTests() {
        ScreenInfo main;
        main.identifier = "main";
        main.displayID = 1;
        main.frame = QRectF(0, 0, 1440, 900);
        screens->main = main;
        screens->all = {main};
        alerts = std::make_unique<AlertService>(store, AlertService::Dependencies{clock, clock, panels});
        alerts->setCurrentSessionId(QUuid::createUuid());
        // Shown at once: threshold 50, nothing sustained, no cooldown.
        settings.reminderThresholdStrain = 50;
        settings.reminderSustainedDurationSeconds = 0;
        settings.reminderCooldownSeconds = 0;
        settings.reminderAutoDismissSeconds = 0;
    }

    // Each sample gets a fresh id and a clock one second later than the last. runDue then runs
    // whatever the service scheduled, so any panel exists before the test looks for it.
    void evaluate(int strain) {
        PostureSample sample;
        sample.id = QUuid::createUuid();
        sample.postureStrain = strain;
        sample.estimatedNeckLoadLbs = 12.5;
        sample.landmarkConfidence = 0.9;
        clock->advance(std::chrono::milliseconds(1000));
        alerts->evaluate(sample, settings);
        clock->runDue();
    }
};

TEST_F(ReminderFlowTests, OneClickOnTheCardEndsTheReminder) {
    // Strain 80 is above the threshold of 50, so the reminder shows at once.
    evaluate(80);
    ASSERT_EQ(panels->built.size(), 1u);
    ASSERT_TRUE(shown(panels->built[0]));
    auto* panel = dynamic_cast<ReminderOverlayWindow*>(panels->built[0].lock().get());
    ASSERT_TRUE(panel);

    QWidget* card = panel->window()->content();
    // cardFrame is in screen coordinates, and subtracting the window position gives the card
    // centre within the window's content.
    const QPointF centre = panel->cardFrame().center() - QPointF(panel->window()->pos());
    QMouseEvent press(QEvent::MouseButtonPress, centre, card->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    // A press and a release at one point, with no move between them, is a click rather than a
    // drag.
    QCoreApplication::sendEvent(card, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, centre, card->mapToGlobal(centre), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(card, &release);
    clock->runDue();

    EXPECT_FALSE(alerts->isReminderActiveOrPending());
    EXPECT_FALSE(shown(panels->built[0]));
    // Waits up to ten seconds for the service's event writes to reach the store before they are
    // counted.
    ASSERT_TRUE(alerts->drainEventWrites(std::chrono::seconds(10)));
    EXPECT_EQ(store->writes().size(), 2) << "the event is saved, then updated with its dismissal";
}

TEST_F(ReminderFlowTests, ASecondPromptReplacesTheFirst) {
    alerts->showMiniRecalibrationPrompt(settings, 3.0);
    clock->runDue();
    ASSERT_EQ(panels->built.size(), 1u);
    EXPECT_TRUE(shown(panels->built[0]));

    alerts->showMiniRecalibrationPrompt(settings, 3.0);
    clock->runDue();
    ASSERT_EQ(panels->built.size(), 2u);
    // The first prompt is hidden as soon as the second shows, and both stay listed in built.
    EXPECT_FALSE(shown(panels->built[0]));
    EXPECT_TRUE(shown(panels->built[1]));

    alerts->dismissMiniRecalibrationPrompt();
    clock->runDue();
    EXPECT_FALSE(shown(panels->built[1]));
    // The panel can be freed after it hides, so the test runs the event loop until its weak
    // pointer expires.
    EXPECT_TRUE(test::processEventsUntil([&] { return panels->built[1].expired(); }));
    alerts->dismissMiniRecalibrationPrompt();  // nothing shown: nothing happens
    clock->runDue();
}

TEST_F(ReminderFlowTests, NotchPromptCollapsesBeforeItCloses) {
    ScreenInfo builtIn;
    builtIn.identifier = "builtin";
    builtIn.displayID = 1;
    builtIn.frame = QRectF(0, 0, 1512, 982);
    // The two auxiliary areas leave a 198 px gap, from x 657 to 855, between them. builtIn lists
    // display 1, so the notch style has a cutout to open from.
    builtIn.auxiliaryTopLeftArea = QRectF(0, 0, 657, 32);
    builtIn.auxiliaryTopRightArea = QRectF(855, 0, 657, 32);
    screens->main = builtIn;
    screens->all = {builtIn};
    screens->builtIn = {1};
    settings.reminderPresentationStyle = ReminderPresentationStyle::notch;

    alerts->showMiniRecalibrationPrompt(settings, 3.0);
    clock->runDue();
    ASSERT_EQ(panels->built.size(), 1u);
    auto pill = std::dynamic_pointer_cast<NotchMiniRecalibrationOverlayWindow>(panels->built[0].lock());
    ASSERT_TRUE(pill);
    // The pill animates open, and presentationProgress reaches 1 once it is fully open.
    EXPECT_TRUE(test::processEventsUntil([&] { return pill->state()->presentationProgress() == 1; }));

    alerts->dismissMiniRecalibrationPrompt();
    clock->runDue();
    // Right after dismissal the pill stays visible while it collapses. It hides once progress is
    // nearly 0.
    EXPECT_TRUE(pill->isVisible()) << "collapsing";
    EXPECT_TRUE(test::processEventsUntil([&] { return !pill->isVisible(); }));
    EXPECT_LT(pill->state()->presentationProgress(), 0.05);
}

}  // namespace
}  // namespace alignetta
