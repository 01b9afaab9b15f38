#pragma once

#include "appstate/AppState.h"
#include "authflow/AuthModels.h"
#include "platform/BundleInfo.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace alignetta {

class AnalyticsTracking;
class CameraService;
class HistoryService;
class PostureAnalysisService;
class SettingsService;
class AlertService;
class CompactionScheduler;
class NetworkPathMonitor;
class SystemSleepMonitor;
class DebugWindowController;
class MenuBarController;
class StorageService;
class SessionService;
class CalibrationService;
class UpdaterService;
class FeatureRequestCollectionService;
class TerminationController;
namespace authflow {
class AuthStore;
}

// The application's delegate: builds the whole service graph once, on the
// main thread, in a fixed order, timing every step into the launch metrics
// list (LaunchProfiler), then hands the services to the application state
// and the menu-bar controller. Nothing is torn down before the process ends.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(QObject* parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence; runs once, on the main thread.
    void applicationDidFinishLaunching();

    // The backend configuration from the information keys, then the
    // environment; none (with an error line in the log) when a value is
    // missing or the URL is not https with a host.
    static std::optional<authflow::AuthFlowConfiguration> makeAuthFlowConfiguration(
        const BundleInfo& bundle = BundleInfo::main());
    static std::shared_ptr<authflow::AuthStore> makeAuthStore(
        const std::optional<authflow::AuthFlowConfiguration>& configuration);
    // The analytics sender: PostHog when configured, else a no-op sender
    // (with an info line in the log).
    static std::shared_ptr<AnalyticsTracking> makeAnalyticsService(const BundleInfo& bundle = BundleInfo::main());

    // What the launch asks for once start-up is done: the menu-bar popover
    // (0.35 s later) while no calibration exists, else the settings page when
    // ALIGNETTA_OPEN_SETTINGS_ON_LAUNCH is exactly "1"; never both.
    enum class LaunchRequest { none, menuPopover, settings };
    static LaunchRequest launchRequest(SessionState::Kind sessionState, const std::optional<QString>& openSettingsOnLaunch);
    // ALIGNETTA_AUTOMATION exactly "calibration_smoke", or "--calibration-smoke"
    // anywhere among the arguments.
    static bool isCalibrationSmokeRequested(const std::optional<QString>& automation, const QStringList& arguments);

    // Shown by the account views while sign-in is not configured.
    static constexpr const char* authConfigurationMissingMessage =
        "Add AlignettaSupabaseURL and AlignettaSupabaseAnonKey to resources/Info.json, or provide "
        "ALIGNETTA_SUPABASE_URL and ALIGNETTA_SUPABASE_ANON_KEY before launch.";

    // A quit request (tray, detail window, popover, session manager): ends
    // at once when the popover's Quit asked for it, else asks "Quit
    // Alignetta?" once on a later turn.
    void applicationShouldTerminate();
    // Run once before the process ends, whichever way: arms the exit
    // watchdog, stores the running session, waits (bounded) for the
    // reminder-event writes and sends "app_terminated" with the uptime,
    // waiting a few seconds for it. Never runs the event loop.
    void applicationWillTerminate();
    // The will-terminate steps, then the event loop ends; SIGTERM, SIGINT
    // and SIGHUP come here without a question.
    void terminateNow();
    TerminationController& termination() const { return *termination_; }
    // The desktop session is ending (logout, shutdown): asks the quit
    // question only when the session manager allows interaction, otherwise
    // runs the will-terminate steps at once. False when the user chose to
    // keep running, which cancels the logout.
    bool sessionManagerQuitRequested(bool allowsInteraction);

    // A later launch without URLs, or another reopen request: brings back
    // the visible window, else the popover. Always true.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    // Sign-in callback URLs opened with the app (first launch or a later
    // one): opens the settings page and hands each URL that is the
    // configured callback to the sign-in store; others are logged as a
    // masked hash. Nothing at all while sign-in is not configured.
    void applicationOpenURLs(const QList<QUrl>& urls);

    // Bounds of the waits at exit.
    static constexpr std::chrono::milliseconds eventWriteDrainTimeout{3000};
    static constexpr std::chrono::milliseconds analyticsSendTimeout{3000};

    AppState* appState() const { return appState_.get(); }
    const std::optional<QDateTime>& appLaunchedAt() const { return appLaunchedAt_; }

private:
    // Logs "<name> in <seconds>s" and appends the metric; `start` is a
    // launchClockSeconds() value.
    void recordLaunchPhase(const QString& name, double start);
    void recordLaunchSummary(const QString& name, double seconds);
    void scheduleLaunchRequest();
    void startCalibrationSmokeIfRequested();
    void startAuthStore();

    // Declared first so that it goes last: the windows and the application
    // state refer to it.
    std::unique_ptr<DebugWindowController> debugWindowController_;
    std::unique_ptr<MenuBarController> menuBarController_;
    std::unique_ptr<AppState> appState_;
    std::unique_ptr<CompactionScheduler> compactionScheduler_;
    std::unique_ptr<NetworkPathMonitor> networkMonitor_;
    std::shared_ptr<SystemSleepMonitor> sleepMonitor_;
    std::shared_ptr<authflow::AuthStore> authStore_;
    std::shared_ptr<AnalyticsTracking> analyticsService_;
    std::optional<QDateTime> appLaunchedAt_;

    // The services, held here as well so that they live as long as the
    // process (the application state holds most of them too).
    std::shared_ptr<StorageService> storage_;
    std::shared_ptr<SettingsService> settings_;
    std::shared_ptr<HistoryService> history_;
    std::shared_ptr<AlertService> alerts_;
    std::shared_ptr<UpdaterService> updater_;
    std::shared_ptr<FeatureRequestCollectionService> featureRequests_;
    std::shared_ptr<CameraService> camera_;
    std::shared_ptr<PostureAnalysisService> analysis_;
    std::shared_ptr<CalibrationService> calibration_;
    std::shared_ptr<SessionService> session_;
    bool launched_ = false;
    bool willTerminateRan_ = false;
    TerminationController* termination_ = nullptr;
};

}  // namespace alignetta
