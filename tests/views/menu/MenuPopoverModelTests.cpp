/*
 * Tests the menu popover's model functions. They turn session state, the latest posture sample and
 * today's summary into what the popover shows: status text and dot colour, the detail element, the
 * Start/Stop and Recalibrate buttons, the strain and neck-load rows, the today row, navigation
 * items and reactions to start failures. Helpers build samples and summaries with just the fields
 * these tests vary. The checks pin exact texts, symbols and colours, including the fixed strings.
 */
#include "views/kit/Theme.h"
#include "views/menu/CameraPermissionTexts.h"
#include "views/menu/MenuPopoverModel.h"

#include <clocale>

#include <gtest/gtest.h>

using namespace alignetta;
using namespace alignetta::menu;
using Kind = SessionState::Kind;

namespace {

// A sample with strain, severity and neck load set; the neck load defaults to 12.
PostureSample sample(std::int64_t strain, SeverityLevel severity, double neckLoad = 12.0) {
    PostureSample s;
    s.postureStrain = strain;
    s.severity = severity;
    s.estimatedNeckLoadLbs = neckLoad;
    return s;
}

// A summary with active minutes and reminder count set.
DaySummary summary(std::int64_t minutes, std::int64_t reminders) {
    DaySummary s;
    s.totalActiveMinutes = minutes;
    s.reminderCount = reminders;
    return s;
}

}  // namespace

// The standard page in every state: status text and dot, the second element,
// Start/Stop and Recalibrate.
struct PageCase {
    Kind state;
    const char* status;
    QColor dot;
    // The detail element expected when a sample is present: only active shows the live rows, and
    // uncalibrated shows the calibration hint.
    DetailElement detailWithSample;
    const char* startStop;
    const char* startStopSymbol;
    ControlPlate startStopStyle;
    // Recalibrate is disabled only when uncalibrated.
    bool recalibrateEnabled;
};

TEST(MenuPopoverModel, StandardPageInEveryState) {
    const std::vector<PageCase> cases = {
        {Kind::active, "Monitoring active", kit::colors::systemGreen, DetailElement::strainAndNeckLoad, "Stop",
         "stop.fill", ControlPlate::stop, true},
        {Kind::paused, "Session paused", kit::colors::systemYellow, DetailElement::none, "Stop", "stop.fill",
         ControlPlate::stop, true},
        {Kind::monitoringSuspended, "Monitoring suspended", kit::colors::systemOrange, DetailElement::none, "Stop",
         "stop.fill", ControlPlate::stop, true},
        {Kind::uncalibrated, "Not calibrated", kit::colors::systemOrange, DetailElement::firstCalibrationHint, "Start",
         "play.fill", ControlPlate::start, false},
        {Kind::idle, "Idle \u2014 no active session", kit::colors::systemGray, DetailElement::none, "Start",
         "play.fill", ControlPlate::start, true},
        {Kind::cameraPermissionDenied, "Camera access denied", kit::colors::systemRed, DetailElement::none, "Start",
         "play.fill", ControlPlate::start, true},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.status);
        // Every state gets the same yellow sample with strain 42 and no summary, so the
        // differences come from the state alone.
        const StandardPageModel page = standardPage(c.state, sample(42, SeverityLevel::yellow), std::nullopt);
        EXPECT_EQ(page.status.text, QString::fromUtf8(c.status));
        EXPECT_EQ(page.status.dotColor, c.dot);
        EXPECT_EQ(page.detail, c.detailWithSample);
        EXPECT_EQ(page.startStop.label.title, c.startStop);
        EXPECT_EQ(page.startStop.label.symbol, c.startStopSymbol);
        EXPECT_EQ(page.startStop.plate, c.startStopStyle);
        EXPECT_EQ(page.recalibrate.enabled, c.recalibrateEnabled);
        EXPECT_EQ(page.recalibrate.label.title, "Recalibrate");
        EXPECT_EQ(page.recalibrate.label.symbol, "camera.viewfinder");
        // A disabled Recalibrate dims its label to 0.45 and swaps its tooltip for the
        // first-calibration instruction.
        EXPECT_DOUBLE_EQ(page.recalibrate.labelOpacity, c.recalibrateEnabled ? 0.95 : 0.45);
        EXPECT_EQ(page.recalibrate.tooltip, c.recalibrateEnabled ? QStringLiteral("Recalibrate")
                                                                 : QStringLiteral("Start first to complete initial calibration"));
    }
    // A denied camera permission gets its own page, while idle uses the standard one.
    EXPECT_EQ(pageFor(Kind::cameraPermissionDenied), PopoverPage::cameraPermission);
    EXPECT_EQ(pageFor(Kind::idle), PopoverPage::standard);
}

TEST(MenuPopoverModel, LiveRowsNeedASample) {
    // Active with no sample shows no detail.
    EXPECT_EQ(standardPage(Kind::active, std::nullopt, std::nullopt).detail, DetailElement::none);
    const StandardPageModel page = standardPage(Kind::active, sample(26, SeverityLevel::yellow, 24.5), std::nullopt);
    ASSERT_TRUE(page.strain);
    // The strain row takes its value and colour from the sample: 26 with yellow severity shows
    // yellow, and the neck load of 24.5 rounds half away from zero to "25 lbs".
    EXPECT_EQ(page.strain->value, "26");
    EXPECT_EQ(page.strain->valueColor, kit::colors::systemYellow);
    EXPECT_EQ(page.strain->title, "Posture Strain");
    EXPECT_EQ(page.strain->scale, "/ 100");
    EXPECT_EQ(page.neckLoad, "25 lbs");
    // The hint shows in uncalibrated even with an old sample.
    EXPECT_EQ(standardPage(Kind::uncalibrated, sample(10, SeverityLevel::green), std::nullopt).detail,
              DetailElement::firstCalibrationHint);
}

TEST(MenuPopoverModel, StrainDigitsAndColours) {
    // The colour comes from the severity level passed in, and both ends of the 0 to 100 range
    // print as plain digits.
    EXPECT_EQ(strainRow(0, SeverityLevel::green).value, "0");
    EXPECT_EQ(strainRow(0, SeverityLevel::green).valueColor, kit::colors::systemGreen);
    EXPECT_EQ(strainRow(100, SeverityLevel::red).value, "100");
    EXPECT_EQ(strainRow(100, SeverityLevel::red).valueColor, kit::colors::systemRed);
}

TEST(MenuPopoverModel, NeckLoadRoundsHalvesAwayFromZero) {
    // 24.5 rounds up to 25 while 24.49 rounds down; NaN and infinity show "--" in place of a
    // number.
    EXPECT_EQ(neckLoadText(24.5), "25 lbs");
    EXPECT_EQ(neckLoadText(24.49), "24 lbs");
    EXPECT_EQ(neckLoadText(0.0), "0 lbs");
    EXPECT_EQ(neckLoadText(std::nan("")), "-- lbs");
    EXPECT_EQ(neckLoadText(INFINITY), "-- lbs");
}

TEST(MenuPopoverModel, NeckLoadIsLocaleFree) {
    // Saves the current numeric locale so it can be restored after trying a comma-decimal one.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = previous ? previous : "C";
    // The check runs only when the system offers this German locale, and neckLoadText must still
    // print "1234 lbs" with no separator.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(neckLoadText(1234.4), "1234 lbs");
    }
    // Restores the locale even when the switch failed, since setlocale is process-wide and would
    // otherwise leak into later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(MenuPopoverModel, TodayRow) {
    // No summary shows a placeholder, while zero minutes and zero reminders still count as real
    // data. Reminder counts are not made singular: 1 gives "1 reminders".
    EXPECT_EQ(todayRow(std::nullopt).text, "No data yet");
    EXPECT_TRUE(todayRow(std::nullopt).isPlaceholder);
    EXPECT_EQ(todayRow(summary(0, 1)).text, QString::fromUtf8("0 min active  \u2022  1 reminders"));
    EXPECT_EQ(todayRow(summary(125, 3)).text, QString::fromUtf8("125 min active  \u2022  3 reminders"));
    EXPECT_FALSE(todayRow(summary(0, 0)).isPlaceholder);
    EXPECT_EQ(todayRow(std::nullopt).title, "Today");
}

TEST(MenuPopoverModel, NavigationTable) {
    // Four items in display order, with Quit last and carrying its own target.
    const auto& items = navigationItems();
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].title, "Live View");
    EXPECT_EQ(items[0].symbol, "chart.bar.xaxis");
    EXPECT_EQ(items[1].title, "View History");
    EXPECT_EQ(items[1].symbol, "clock.arrow.circlepath");
    EXPECT_EQ(items[2].title, "Settings");
    EXPECT_EQ(items[2].symbol, "gear");
    EXPECT_EQ(items[3].title, "Quit");
    EXPECT_EQ(items[3].symbol, "power");
    EXPECT_EQ(items[3].target, NavigationTarget::quit);
}

TEST(MenuPopoverModel, StartRefusals) {
    // Only a missing calibration opens first calibration, and an already active session does
    // nothing and has no message. Camera and model failures show a message, and the model
    // failure's message names the preparation script.
    EXPECT_EQ(startReaction(SessionServiceError::noActiveCalibration), StartReaction::openFirstCalibration);
    EXPECT_EQ(startReaction(SessionServiceError::sessionAlreadyActive), StartReaction::none);
    EXPECT_EQ(startReaction(SessionServiceError::cameraUnavailable), StartReaction::showMessage);
    EXPECT_EQ(startReaction(SessionServiceError::cameraPermissionDenied), StartReaction::showMessage);
    EXPECT_EQ(startReaction(SessionServiceError::poseModelUnavailable), StartReaction::showMessage);
    EXPECT_TRUE(startFailureMessage(SessionServiceError::poseModelUnavailable).contains("prepare-models.sh"));
    EXPECT_TRUE(startFailureMessage(SessionServiceError::sessionAlreadyActive).isEmpty());
    EXPECT_FALSE(startFailureMessage(SessionServiceError::cameraUnavailable).isEmpty());
    EXPECT_FALSE(startStoreFailureMessage().isEmpty());
}

TEST(MenuPopoverModel, FixedTexts) {
    // The fixed strings are compared exactly, so any change of wording must be made here too.
    EXPECT_EQ(firstCalibrationHint,
              "Press Start to complete your initial calibration. Your session will begin automatically afterward.");
    EXPECT_EQ(neckLoadTitle, "Est. Neck Load");
    EXPECT_EQ(cameraPermission::title, "Camera access required");
    EXPECT_EQ(cameraPermission::recheckTitle, "I've updated my settings");
    EXPECT_TRUE(cameraPermission::stillDenied.startsWith(QString::fromUtf8("Still no access \u2014 ")));
    EXPECT_EQ(cameraPermission::recheckDelayMs, 500);
}
