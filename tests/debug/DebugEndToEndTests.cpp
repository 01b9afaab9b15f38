// The debug lab from end to end with real parts: the camera on a photo of a
// person, the calibration and session services with the prepared pose
// models, a store file, and the application state signed in on a loopback
// backend as an account whose flag is "internal_employee", with "Show
// Debugging Tool" switched on in the Settings page's Account section. The
// Live View page's "Debug / Snapshot Lab" button opens the debug window,
// which shows the real analysis's metrics; a frozen frame is labelled and
// saved into a lab folder. CTest runs it once more under a virtual X display.
#include "DebugWindowFixture.h"

#include "appstate/AdministratorFlag.h"
#include "appstate/AppState.h"
#include "authflow/AuthStore.h"
#include "debug/DebugMetricsView.h"
#include "debug/DerivedMetricsTableView.h"
#include "debug/SnapshotLabelSheet.h"
#include "platform/UserDefaults.h"
#include "appstate/QuietShellHooks.h"
#include "support/MemoryAuthStorage.h"
#include "support/PostgrestLoopbackServer.h"
#include "support/TestMain.h"
#include "views/calibration/RealServices.h"
#include "views/kit/PlateButton.h"
#include "views/kit/SegmentedControl.h"
#include "views/kit/ToggleSwitch.h"
#include "views/live/AppStateLivePageEnvironment.h"
#include "views/live/LiveAnalysisTabView.h"
#include "views/live/LiveCards.h"
#include "views/settings/SettingsAppStateBinding.h"
#include "views/settings/SettingsView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QMouseEvent>

#include <map>

using namespace alignetta;
using test::keepRender;
using test::processEventsUntil;

namespace {

const QUuid kUserID("{2B3C4D5E-6F70-4182-93A4-B5C6D7E8F901}");

TEST(DebugEndToEnd, TheLiveViewButtonOpensTheLabWhichFreezesAndSavesARealFrame) {
    const std::string photo = alignetta::testing::astronautPhoto();
    if (photo.empty()) GTEST_SKIP() << "python3-imageio's astronaut photo is not installed";
    alignetta::testing::RealServices services(photo);

    // The backend: one user whose account flag makes them an administrator.
    test::PostgrestLoopbackServer server;
    server.addTable(test::PostgrestLoopbackServer::hourlySummariesTable());
    server.addTable(test::PostgrestLoopbackServer::hourlySummaryDeletionsTable());
    server.addUser("token-1", kUserID);
    server.http().respond("GET", "/rest/v1/account_flags",
                          test::LoopbackResponse::json(200, R"([{"account_type":"internal_employee"}])"));
    test::TemporaryDirectory home;
    auto defaults = std::make_shared<UserDefaults>(home.filePath("defaults.conf"));
    authflow::SupabaseAuthServiceEnvironment environment;
    environment.clientOptions.storage = std::make_shared<test::MemoryAuthStorage>();
    environment.clientOptions.autoRefreshToken = false;
    environment.defaults = defaults.get();
    authflow::AuthFlowConfiguration configuration{server.baseUrl(), server.projectKey(),
                                                  QUrl("alignetta://auth/callback"), "Alignetta"};
    auto authStore = std::make_shared<authflow::AuthStore>(
        std::make_shared<authflow::SupabaseAuthService>(configuration, nullptr, environment));

    // The debug tooling as the application builds it at launch.
    auto lab = std::make_shared<DebugLabService>(home.filePath("labelling_data"));
    DebugWindowController controller(services.session, services.calibration, services.settings, lab);
    AppState::Dependencies dependencies;
    dependencies.loginItem = std::make_shared<test::NoLoginItem>();
    dependencies.administratorFlag = std::make_shared<AdministratorFlag>(*defaults, QSet<QString>(), sharedHttpClient());
    dependencies.defaults = defaults;
    AppState appState(services.session, services.settings, services.calibration, nullptr, nullptr, nullptr, nullptr,
                      services.store, services.camera, &controller, authStore,
                      AuthProjectConfiguration{server.baseUrl(), server.projectKey()}, std::nullopt,
                      std::move(dependencies));

    // Signed in, an administrator, and the setting on.
    authflow::AuthClientSession session;
    session.accessToken = "token-1";
    session.tokenType = "bearer";
    session.refreshToken = "refresh-1";
    session.expiresAt = QDateTime::currentSecsSinceEpoch() + 3600;
    session.user.id = kUserID;
    session.user.email = "lab@example.com";
    authStore->authService().applySession(session);
    ASSERT_TRUE(processEventsUntil([&] { return appState.isAdminAccount(); }, 10000));
    // "Show Debugging Tool" is switched on where a user does it: the Account
    // section of the Settings page, shown to administrators only.
    std::unique_ptr<settings::SettingsView> settingsPage(settings::makeBoundSettingsView(appState));
    settingsPage->show();
    settingsPage->appear();
    settingsPage->selectSection(settings::SettingsSection::account);
    auto* debuggingSwitch = settingsPage->findChild<kit::ToggleSwitch*>(QStringLiteral("showDebuggingToolSwitch"));
    ASSERT_NE(debuggingSwitch, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return debuggingSwitch->isVisibleTo(settingsPage.get()); }));
    EXPECT_FALSE(appState.canShowDebuggingTool());
    debuggingSwitch->click();
    ASSERT_TRUE(processEventsUntil([&] { return appState.canShowDebuggingTool(); }));
    EXPECT_TRUE(services.settings->settings().showDebuggingTool);
    settingsPage.reset();

    // A calibration with the photo, then a running session.
    ASSERT_FALSE(services.calibration->startCalibration());
    ASSERT_TRUE(processEventsUntil(
        [&] { return services.calibration->state().kind == CalibrationState::Kind::ready; }, 40000));
    ASSERT_TRUE(services.calibration->saveCalibration().isSuccess());
    services.session->startSession();

    LiveAnalysisTabView page(std::make_unique<AppStateLivePageEnvironment>(appState));
    page.resize(900, 760);
    page.show();
    ASSERT_TRUE(processEventsUntil([&] { return page.debugLabButton()->isVisible(); }));
    EXPECT_FALSE(services.session->debugModeActive());
    page.debugLabButton()->click();
    ASSERT_NE(controller.debugWindow(), nullptr);
    EXPECT_TRUE(controller.debugWindow()->isVisible());
    EXPECT_TRUE(services.session->debugModeActive());
    auto* view = controller.debugWindow()->findChild<DebugMetricsView*>();
    ASSERT_NE(view, nullptr);

    // Live metrics from the real analysis reach both tabs.
    ASSERT_TRUE(processEventsUntil([&] { return view->model().liveMetrics().has_value(); }, 20000));
    ASSERT_TRUE(processEventsUntil([&] { return view->model().latestSnapshot().has_value(); }, 10000));
    EXPECT_TRUE(view->model().sessionActive());
    EXPECT_FALSE(view->model().latestSnapshot()->landmarks.empty());
    EXPECT_TRUE(view->model().liveMetrics()->verticalCompression.has_value());
    keepRender(controller.debugWindow()->grab().toImage(), QStringLiteral("debug_end_to_end_input"));
    view->tabBar()->setCurrentIndex(1);
    view->model().setSelectedTab(DebugMetricsModel::DebugTab::derivedMetrics);
    ASSERT_TRUE(view->snapshotButton()->isEnabled());
    EXPECT_TRUE(view->derivedTable()->rows()[0].liveValue.has_value());
    EXPECT_EQ(view->derivedTable()->rows()[0].signalIndicator.size(), 1);
    keepRender(controller.debugWindow()->grab().toImage(), QStringLiteral("debug_end_to_end_derived"));

    // Freeze a frame and label it.
    view->snapshotButton()->click();
    ASSERT_TRUE(view->model().snapshotContext());
    EXPECT_EQ(view->model().snapshotContext()->calibrationId, services.calibration->activeMetricProfile()->calibrationId);
    SnapshotLabelSheet* sheet = view->labelSheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return sheet->isVisible(); }));
    sheet->notSlouchingButton()->click();
    sheet->anglePicker()->setCurrentIndex(1);
    const QStringList distances = {"Choose distance", "Near", "Medium", "Far"};
    const QPointF near =
        kit::SegmentedControl::segmentRects(distances, sheet->distancePicker()->width())[1].center();
    QMouseEvent release(QEvent::MouseButtonRelease, near, sheet->distancePicker()->mapToGlobal(near), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(sheet->distancePicker(), &release);
    ASSERT_TRUE(sheet->saveButton()->isEnabled());
    keepRender(sheet->grab().toImage(), QStringLiteral("debug_end_to_end_sheet"));
    sheet->saveButton()->click();
    EXPECT_TRUE(processEventsUntil([&] { return !view->model().snapshotContext(); }));

    const auto captures = lab->captures(std::nullopt, services.calibration->activeMetricProfile()->calibrationId);
    ASSERT_EQ(captures.size(), 1u);
    EXPECT_EQ(captures[0].label, PostureLabel::notSlouching);
    EXPECT_EQ(captures[0].distanceBandTag, DistanceBandTag::near);
    EXPECT_TRUE(QFileInfo(QDir(lab->folder()).filePath(captures[0].imagePath)).size() > 1000);
    services.session->stopSession();
}

}  // namespace
