/*
 * Tests AppState, which mirrors the session's state and samples, applies settings to the session,
 * the shell and the login item, and serves pose model availability and today's summary to the
 * views. Test doubles record shell calls, count login item registrations, and make the history
 * fail after one summary. A fake session service lets tests push states and samples and records
 * each backend applied. AppState applies its startup effects on a later event turn rather than in
 * its constructor, so tests wait with processEventsUntil, usually on appliedBackends, before
 * checking them.
 */
#include "appstate/AppState.h"

#include "appstate/LaunchProfiler.h"
#include "support/TemporaryFolderScope.h"
#include "platform/UserDefaults.h"
#include "storage/HistoryService.h"
#include "storage/SettingsService.h"
#include "storage/StorageService.h"
#include "support/FakeSessionService.h"
#include "support/TestMain.h"

#include <QFile>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace alignetta;
using test::FakeSessionService;
using test::processEventsUntil;

namespace {

// Records each dock visibility value and counts icon applications, which AppState performs when it
// applies settings.
class RecordingShell final : public ApplicationShellHooks {
public:
    void updateDockVisibility(bool showInDock) override { dockVisibility.push_back(showInDock); }
    void applyDynamicAppIcon(const UserSettings&) override { ++iconsApplied; }
    std::vector<bool> dockVisibility;
    int iconsApplied = 0;
};

// Registering and unregistering change current, so status() reflects the last call.
class CountingLoginItem final : public LoginItemService {
public:
    LoginItemStatus status() const override { return current; }
    bool registerItem() override {
        ++registrations;
        current = LoginItemStatus::enabled;
        return true;
    }
    bool unregisterItem() override {
        ++unregistrations;
        current = LoginItemStatus::notRegistered;
        return true;
    }
    LoginItemStatus current = LoginItemStatus::notRegistered;
    int registrations = 0;
    int unregistrations = 0;
};

// Today's summary once, then the store's error.
class OnceThenFailingHistory final : public HistoryServiceProtocol {
public:
    DaySummary daySummary(const QDateTime& date) const override {
        // calls++ > 0 lets the first call (count 0) return a summary with strain 42, and every
        // later call throws. The counter is mutable so the const query can count.
        if (calls++ > 0) throw std::runtime_error("store gone");
        DaySummary summary;
        summary.date = date;
        summary.avgPostureStrain = 42;
        return summary;
    }
    std::vector<IntradayBucket> intradayBuckets(const QDateTime&) const override { return {}; }
    std::vector<DaySummary> lastSevenDaySummaries() const override { return {}; }
    std::vector<DaySummary> lastThirtyDaySummaries() const override { return {}; }
    std::vector<MonthSummary> lastTwelveMonthSummaries() const override { return {}; }
    std::vector<DaySummary> daySummaries(const QDateTime&, const QDateTime&) const override { return {}; }
    std::vector<MonthSummary> yearMonthSummaries(const QDateTime&) const override { return {}; }
    PeriodHistoryStats periodStats(const QDateTime&, const QDateTime&) const override { return {}; }
    mutable std::atomic<int> calls{0};
};

// A fresh sample timestamped now, with severity derived from its strain and confidence 0.9.
PostureSample sampleNow(std::int64_t strain) {
    PostureSample sample;
    sample.id = QUuid::createUuid();
    sample.sessionId = QUuid::createUuid();
    sample.timestamp = QDateTime::currentDateTimeUtc();
    sample.postureStrain = strain;
    sample.severity = SeverityLevel::forStrain(strain);
    sample.landmarkConfidence = 0.9;
    return sample;
}

class AppStateTest : public ::testing::Test {
protected:
    // Uses the real history over the fixture's store unless a test passes its own. Every other
    // optional service is absent, and auth gets no configuration, only the given message.
    std::unique_ptr<AppState> makeState(std::shared_ptr<LoginItemService> loginItem,
                                        std::shared_ptr<HistoryServiceProtocol> history = nullptr) {
        if (!history) history = std::make_shared<HistoryService>(storage);
        return std::make_unique<AppState>(session, settings, nullptr, history, nullptr, nullptr, nullptr, storage, nullptr,
                                          nullptr, nullptr, std::nullopt, QStringLiteral("configure the backend"),
                                          AppState::Dependencies{std::move(loginItem), shell});
    }
    // Reads the launch metrics file; a missing or undecodable file gives an empty list.
    std::vector<LaunchMetric> metrics() const {
        QFile file(LaunchMetricsFile::path());
        if (!file.open(QIODevice::ReadOnly)) return {};
        return LaunchMetricsFile::decode(file.readAll()).value_or(std::vector<LaunchMetric>{});
    }
    // Read-modify-write of the whole settings value through the settings service.
    void updateSettings(const std::function<void(UserSettings&)>& change) {
        UserSettings value = settings->settings();
        change(value);
        settings->update(value);
    }

    test::TemporaryFolderScope tmp;
    UserDefaults defaults{tmp.filePath("defaults.ini")};
    std::shared_ptr<StorageService> storage = std::make_shared<StorageService>(tmp.filePath("posture.db"), defaults);
    std::shared_ptr<SettingsService> settings = std::make_shared<SettingsService>(storage);
    std::shared_ptr<FakeSessionService> session = std::make_shared<FakeSessionService>();
    std::shared_ptr<RecordingShell> shell = std::make_shared<RecordingShell>();
};

TEST_F(AppStateTest, StartsFromTheServicesAndAppliesTheStoredSettingsOnALaterTurn) {
    session->state.send(SessionState::idle());
    auto state = makeState(std::make_shared<CountingLoginItem>());
    EXPECT_EQ(state->sessionState().kind, SessionState::Kind::idle);
    EXPECT_EQ(state->detectionModelQuality(), DetectionBackend::best);
    EXPECT_EQ(state->authState(), authflow::AuthState::signedOut());
    EXPECT_EQ(state->authConfigurationMessage(), QString("configure the backend"));
    EXPECT_FALSE(state->isAuthConfigured());
    // The constructor applies nothing; the first backend, dock and icon calls come on a later
    // turn.
    EXPECT_TRUE(session->appliedBackends.empty());  // not inside the constructor

    ASSERT_TRUE(processEventsUntil([&] { return !session->appliedBackends.empty(); }));
    EXPECT_EQ(session->appliedBackends, std::vector<DetectionBackend>{DetectionBackend::best});
    // The default settings show the application in the dock.
    EXPECT_EQ(shell->dockVisibility, std::vector<bool>{true});
    EXPECT_EQ(shell->iconsApplied, 1);
    EXPECT_FALSE(state->showingCalibration());
}

TEST_F(AppStateTest, MirrorsSessionStatesAndEverySample) {
    auto state = makeState(std::make_shared<CountingLoginItem>());
    int stateChanges = 0;
    QObject::connect(state.get(), &AppState::sessionStateChanged, [&] { ++stateChanges; });
    session->state.send(SessionState::cameraPermissionDenied());
    ASSERT_TRUE(processEventsUntil([&] { return state->sessionState().kind == SessionState::Kind::cameraPermissionDenied; }));

    PostureSample low = sampleNow(80);
    low.landmarkConfidence = 0.05;  // mirrored whatever its confidence
    session->samples.send(low);
    ASSERT_TRUE(processEventsUntil([&] { return state->latestSample().has_value(); }));
    EXPECT_EQ(state->latestSample()->id, low.id);
    EXPECT_GE(stateChanges, 1);
}

TEST_F(AppStateTest, EverySettingsValueAppliesBackendTaskbarAndIconButAnUnchangedModelAsksForNoCalibration) {
    auto state = makeState(std::make_shared<CountingLoginItem>());
    ASSERT_TRUE(processEventsUntil([&] { return session->appliedBackends.size() == 1; }));
    // Changing the dock flag and the reminder threshold applies the backend, dock and icon again,
    // even though the model is unchanged, and does not show calibration.
    updateSettings([](UserSettings& s) {
        s.showInDock = false;
        s.reminderThresholdStrain = 40;
    });
    ASSERT_TRUE(processEventsUntil([&] { return session->appliedBackends.size() == 2; }));
    EXPECT_EQ(shell->dockVisibility, (std::vector<bool>{true, false}));
    EXPECT_EQ(shell->iconsApplied, 2);
    EXPECT_FALSE(state->showingCalibration());
}

TEST_F(AppStateTest, LaunchAtLoginWritesAndRemovesTheAutostartEntry) {
    // A real autostart entry under the temporary folder, whose Exec line must quote the fixed
    // executable path.
    auto loginItem = std::make_shared<XdgAutostartLoginItem>("/opt/alignetta/alignetta", tmp.filePath("autostart"));
    auto state = makeState(loginItem);
    ASSERT_TRUE(processEventsUntil([&] { return session->appliedBackends.size() == 1; }));
    EXPECT_FALSE(QFile::exists(loginItem->entryPath()));

    updateSettings([](UserSettings& s) { s.launchAtLogin = true; });
    ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(loginItem->entryPath()); }));
    EXPECT_EQ(loginItem->status(), LoginItemStatus::enabled);
    QFile entry(loginItem->entryPath());
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    EXPECT_TRUE(entry.readAll().contains("\nExec=\"/opt/alignetta/alignetta\"\n"));

    updateSettings([](UserSettings& s) { s.launchAtLogin = false; });
    ASSERT_TRUE(processEventsUntil([&] { return !QFile::exists(loginItem->entryPath()); }));
}

TEST_F(AppStateTest, TheLoginItemIsTouchedOnlyWhenItsStatusDiffers) {
    struct Case {
        const char* name;
        LoginItemStatus status;
        bool launchAtLogin;
        int registrations;
        int unregistrations;
    };
    // Registers only when the setting is on and the item is not enabled. Unregisters only when the
    // setting is off and the item is enabled or disabled. Matching states are left alone.
    const std::vector<Case> cases = {
        {"on, already enabled", LoginItemStatus::enabled, true, 0, 0},
        {"on, switched off by the user", LoginItemStatus::disabled, true, 1, 0},
        {"on, missing", LoginItemStatus::notRegistered, true, 1, 0},
        {"off, missing", LoginItemStatus::notRegistered, false, 0, 0},
        {"off, switched off by the user", LoginItemStatus::disabled, false, 0, 1},
        {"off, enabled", LoginItemStatus::enabled, false, 0, 1},
    };
    for (const Case& c : cases) {
        updateSettings([&](UserSettings& s) { s.launchAtLogin = c.launchAtLogin; });
        auto loginItem = std::make_shared<CountingLoginItem>();
        loginItem->current = c.status;
        // Cleared so the wait ends at this state's first apply, by which time the login item has
        // been reconciled.
        session->appliedBackends.clear();
        // A fresh AppState per case, since the login item is reconciled during startup.
        auto state = makeState(loginItem);
        ASSERT_TRUE(processEventsUntil([&] { return !session->appliedBackends.empty(); })) << c.name;
        EXPECT_EQ(loginItem->registrations, c.registrations) << c.name;
        EXPECT_EQ(loginItem->unregistrations, c.unregistrations) << c.name;
    }
}

TEST_F(AppStateTest, RequestsSetThePageBeforeTheFlagAndEachRecalibrationIsNew) {
    auto state = makeState(std::make_shared<CountingLoginItem>());
    std::vector<DetailWindowDestination> seen;
    // Records the destination at the moment the popover flag turns on, proving the page was set
    // before the flag.
    QObject::connect(state.get(), &AppState::showingPopoverChanged, [&] {
        if (state->showingPopover()) seen.push_back(state->detailWindowDestination());
    });
    // Sets the history page, then the flag, which gives one record.
    state->requestDetailWindow(DetailWindowDestination::history);
    EXPECT_EQ(seen, std::vector<DetailWindowDestination>{DetailWindowDestination::history});

    state->setShowingPopover(false);
    // Each recalibration request gets a new id. seen reaching three shows that both requests
    // signalled the popover change with the live page set.
    state->requestLiveRecalibration();
    const auto first = state->liveRecalibrationRequestID();
    state->requestLiveRecalibration();
    ASSERT_TRUE(first && state->liveRecalibrationRequestID());
    EXPECT_NE(*first, *state->liveRecalibrationRequestID());
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen.back(), DetailWindowDestination::live);
}

TEST_F(AppStateTest, TodaySummaryComesFromTheStoreOnceIfNeededAndIsRecorded) {
    // Strains 20 and 40 average to 30.
    storage->insertSamples({sampleNow(20), sampleNow(40)});
    auto state = makeState(std::make_shared<CountingLoginItem>());
    // Three calls in a row lead to one query, and a further IfNeeded call after it lands adds no
    // metric, so exactly one "Today summary refreshed" metric is recorded.
    for (int i = 0; i < 3; ++i) state->refreshTodaySummaryIfNeeded();
    ASSERT_TRUE(processEventsUntil([&] { return state->todaySummary().has_value(); }));
    EXPECT_DOUBLE_EQ(state->todaySummary()->avgPostureStrain, 30);
    state->refreshTodaySummaryIfNeeded();
    // Pumps events for 200 ms with no exit condition, giving any extra query time to record a
    // metric.
    processEventsUntil([] { return false; }, 200);
    const auto recorded = metrics();
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(recorded[0].name, "Today summary refreshed");
    EXPECT_GE(recorded[0].durationSeconds, 0);
}

// The pose model is looked at only when a view asks, once, off the main
// thread; the answer arrives as a mirror with its signal.
TEST_F(AppStateTest, PoseModelIsCheckedOnceWhenAskedAndMirrored) {
    // The fake reports no backend, so the check answers false.
    session->backendsAvailable = false;
    auto state = makeState(std::make_shared<CountingLoginItem>());
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(session->availabilityChecks, 0) << "nothing loads the model before a view asks";
    EXPECT_FALSE(state->poseModelAvailable().has_value());

    int announced = 0;
    QObject::connect(state.get(), &AppState::poseModelAvailableChanged, [&] { ++announced; });
    // Two calls before the answer and one after still make one availability check and one change
    // signal.
    state->checkPoseModel();
    state->checkPoseModel();
    ASSERT_TRUE(processEventsUntil([&] { return state->poseModelAvailable().has_value(); }));
    EXPECT_EQ(state->poseModelAvailable(), false);
    state->checkPoseModel();
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(session->availabilityChecks, 1);
    EXPECT_EQ(announced, 1);
}

TEST_F(AppStateTest, AFailedSummaryQueryClearsTheShownSummary) {
    auto history = std::make_shared<OnceThenFailingHistory>();
    auto state = makeState(std::make_shared<CountingLoginItem>(), history);
    // refreshTodaySummary queries on every call. The second query throws, yet a second metric is
    // still recorded and the shown summary is cleared.
    state->refreshTodaySummary();
    ASSERT_TRUE(processEventsUntil([&] { return state->todaySummary().has_value(); }));
    state->refreshTodaySummary();
    ASSERT_TRUE(processEventsUntil([&] { return metrics().size() == 2; }));
    EXPECT_FALSE(state->todaySummary().has_value());
}

TEST_F(AppStateTest, ResetDisplayedHistoryEmptiesTheMirrorsAndRenewsTheToken) {
    auto state = makeState(std::make_shared<CountingLoginItem>());
    session->samples.send(sampleNow(30));
    ASSERT_TRUE(processEventsUntil([&] { return state->latestSample().has_value(); }));
    const QUuid token = state->historyRefreshToken();
    int willChange = 0;
    QObject::connect(state.get(), &AppState::willChange, [&] { ++willChange; });
    // Clears the mirrored sample and summary, and renews the history refresh token.
    state->resetDisplayedHistory();
    EXPECT_FALSE(state->latestSample().has_value());
    EXPECT_FALSE(state->todaySummary().has_value());
    EXPECT_NE(state->historyRefreshToken(), token);
    // Exactly three willChange notifications fire for the reset.
    EXPECT_EQ(willChange, 3);
}

}  // namespace
