// From the Settings page's controls to a running session, through the real
// settings, session and alert services (camera, analysis and store are
// fakes, time is a manual clock): the analysis frequency picker changes the
// session's frame interval, and the threshold slider decides whether a
// sustained strain brings up a reminder.

#include "monitoring/SessionFixture.h"

#include "views/kit/PopUpPicker.h"
#include "views/kit/StepSlider.h"
#include "views/settings/AdvancedSettingsSection.h"
#include "views/settings/ReminderSettingsSection.h"
#include "views/settings/SettingsView.h"

#include <QApplication>

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::settings;
using namespace std::chrono_literals;

namespace {

// The page's view of the fixture's services.
class SessionSettingsEnvironment final : public SettingsPageEnvironment {
public:
    explicit SessionSettingsEnvironment(test::SessionFixture& fixture) : fixture_(fixture) {}

    SettingsService& settingsService() override { return *fixture_.settings; }
    StorageServiceProtocol& storage() override { return *fixture_.store; }
    void resetDisplayedHistory() override {}
    void requestCloudHistorySync() override {}
    bool analyticsOptedOut() const override { return false; }
    void setAnalyticsOptedOut(bool) override {}
    std::optional<QString> currentUserEmail() const override { return std::nullopt; }

private:
    test::SessionFixture& fixture_;
};

class SettingsToSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture.make();
        fixture.start();
        page = std::make_unique<SettingsView>(environment, SettingsPageParts{});
        page->appear();
    }

    template <typename Section>
    Section* show(SettingsSection tab) {
        page->selectSection(tab);
        return dynamic_cast<Section*>(page->sectionView());
    }

    // Strained frames for `duration`, one per `interval`.
    void strainedFor(std::chrono::milliseconds duration, std::int64_t strain) {
        const auto interval = 500ms;
        for (auto elapsed = 0ms; elapsed < duration; elapsed += interval) fixture.frame(test::analysed(0.9, strain));
    }

    test::SessionFixture fixture;
    SessionSettingsEnvironment environment{fixture};
    std::unique_ptr<SettingsView> page;
};

}  // namespace

TEST_F(SettingsToSessionTest, TheFrequencyPickerChangesTheFrameInterval) {
    ASSERT_EQ(fixture.service->frameCadenceMs(), 500);
    kit::PopUpPicker* cadence = show<AdvancedSettingsSection>(SettingsSection::advanced)->cadencePicker();
    cadence->choose(int(cadence->titles().indexOf(QStringLiteral("Every 2 sec"))));
    fixture.clock->runDue();
    EXPECT_EQ(fixture.service->frameCadenceMs(), 2000);
    cadence->choose(int(cadence->titles().indexOf(QStringLiteral("1x per sec"))));
    fixture.clock->runDue();
    EXPECT_EQ(fixture.service->frameCadenceMs(), 1000);
}

TEST_F(SettingsToSessionTest, TheThresholdSliderDecidesWhenAReminderFires) {
    auto* reminders = show<ReminderSettingsSection>(SettingsSection::reminders);
    kit::StepSlider* slider = reminders->thresholdSlider();
    const std::int64_t sustained = fixture.settings->settings().reminderSustainedDurationSeconds;
    const auto longEnough = std::chrono::milliseconds((sustained + 5) * 1000);

    // A strain of 35 stays below a threshold of 40: no reminder however long.
    slider->dragTo(slider->knobCentre(40));
    fixture.clock->runDue();
    ASSERT_EQ(fixture.settings->settings().reminderThresholdStrain, 40);
    strainedFor(longEnough, 35);
    EXPECT_TRUE(fixture.panels->reminderRequests.empty());

    // Moved to 30, the same strain brings one up once it has lasted.
    slider->dragTo(slider->knobCentre(30));
    fixture.clock->runDue();
    strainedFor(longEnough, 35);
    EXPECT_EQ(fixture.panels->reminderRequests.size(), 1u);
}
