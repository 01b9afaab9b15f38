/*
 * Builds the application's service graph at launch and runs its exit steps.
 * applicationDidFinishLaunching creates storage first, then the services that use it, then the app
 * state and the interface, and logs each phase's time to the launch log and profiler. Termination
 * requests go through a TerminationController whose hooks call back into the menu bar and
 * terminateNow. applicationWillTerminate runs once, whether it is reached that way or through Qt's
 * aboutToQuit. Callbacks that reach the app state hold it through a QPointer, so they do nothing
 * once it is gone.
 */
#include "app/AppDelegate.h"

#include "app/AppWindowCoordinator.h"
#include "app/CalibrationSmokeRun.h"
#include "app/CallbackURLs.h"
#include "app/CompactionScheduler.h"
#include "app/DesktopShellHooks.h"
#include "app/ExitWatchdog.h"
#include "app/MenuBarController.h"
#include "app/NetworkPathMonitor.h"
#include "app/TerminationController.h"
#include "appstate/TerminationRequest.h"
#include "appstate/LaunchProfiler.h"
#include "authflow/AuthStore.h"
#include "authflow/SupabaseAuthService.h"
#include "debug/DebugLabService.h"
#include "debug/DebugWindowController.h"
#include "engine/CalibrationService.h"
#include "engine/CameraService.h"
#include "engine/PostureAnalysisService.h"
#include "monitoring/AlertService.h"
#include "monitoring/SessionService.h"
#include "online/Analytics.h"
#include "online/FeatureRequestCollectionService.h"
#include "online/StoredFeatureRequestCompletions.h"
#include "online/UpdaterService.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SystemSleepMonitor.h"
#include "platform/UserDefaults.h"
#include "storage/HistoryService.h"
#include "storage/SettingsService.h"
#include "storage/StorageService.h"
#include "views/reminders/ReminderOverlayPanels.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QVariantMap>

namespace alignetta {

namespace {
// Category for the launch timings and for the messages logged at exit.
ALIGNETTA_LOGGING_CATEGORY(lcLaunch, "Launch")

constexpr std::chrono::milliseconds kMenuPopoverDelay{350};
// Upper bound, in milliseconds, on waiting for the global thread pool at exit.
constexpr int backgroundJobsTimeoutMs = 5000;

// Logs the phase name followed by its formatted time and an "s".
void logDuration(const QString& name, double seconds) {
    qCInfo(lcLaunch).noquote() << name << "in" << formatLaunchSeconds(seconds) + QLatin1Char('s');
}
}  // namespace

// Analytics starts as a no-op and is replaced during launch, so the member is never null.
AppDelegate::AppDelegate(QObject* parent) : QObject(parent), analyticsService_(std::make_shared<NoopAnalyticsService>()) {
    TerminationController::Hooks hooks;
    // The menu bar may not exist yet if termination is asked for before launch, hence the null
    // checks in these hooks.
    hooks.prepareForTermination = [this] {
        if (menuBarController_) menuBarController_->prepareForTermination();
    };
    hooks.cancelTermination = [this] {
        if (menuBarController_) menuBarController_->setPreparingForTermination(false);
    };
    hooks.askToQuit = &TerminationController::askWithMessageBox;
    hooks.terminate = [this] { terminateNow(); };
    // The controller is parented to the delegate, so Qt deletes it along with the delegate.
    termination_ = new TerminationController(std::move(hooks), this);
    // Routes process-wide termination requests here. The destructor clears the handler so that no
    // later request reaches a destroyed delegate.
    termination::setHandler([this] { applicationShouldTerminate(); });
    // Any other end of the event loop (the session manager, a plain quit)
    // still runs the will-terminate steps.
    if (auto* application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() { termination::setHandler({}); }

void AppDelegate::applicationShouldTerminate() { termination_->requestTermination(); }

bool AppDelegate::sessionManagerQuitRequested(bool allowsInteraction) {
    return termination_->sessionEnding(allowsInteraction);
}

// Always answers true; the menu bar handles the reopen only once launch has created it.
bool AppDelegate::applicationShouldHandleReopen(bool) {
    if (menuBarController_) menuBarController_->handleReopen();
    return true;
}

// The hooks are built on each call. Settings are reached through a QPointer, and callbacks are
// posted to the main queue with the auth store held by shared pointer. The second argument tells
// CallbackURLs whether any auth store exists.
void AppDelegate::applicationOpenURLs(const QList<QUrl>& urls) {
    CallbackURLs::Hooks hooks;
    hooks.configuration = [] { return makeAuthFlowConfiguration(); };
    hooks.openSettings = [state = QPointer<AppState>(appState_.get())] {
        if (state) state->setShowingSettings(true);
    };
    hooks.handleCallback = [store = authStore_](const QUrl& url) {
        MainQueue::async([store, url] { store->handleCallback(url); });
    };
    CallbackURLs::open(urls, authStore_ != nullptr, hooks);
}

// The exit steps run before quit. The aboutToQuit call that follows then returns at once because
// of the flag.
void AppDelegate::terminateNow() {
    applicationWillTerminate();
    QCoreApplication::quit();
}

void AppDelegate::applicationWillTerminate() {
    // Either path can arrive here first, and the steps must not run twice.
    if (willTerminateRan_) return;
    willTerminateRan_ = true;
    // From here on the process ends within the watchdog's time, whatever
    // the steps below or the teardown after them wait for.
    ExitWatchdog::arm();
    // Stops network path callbacks before the session is stopped and writes are drained.
    if (networkMonitor_) networkMonitor_->cancel();
    // The session is stopped only when launch has built both the app state and the session
    // service.
    if (appState_ && session_) session_->stopSession();
    // The wait is bounded by eventWriteDrainTimeout; running out of time is only logged.
    if (alerts_ && !alerts_->drainEventWrites(eventWriteDrainTimeout))
        qCWarning(lcLaunch) << "Reminder events were still being written at exit";
    // Background jobs (a compaction, today's summary) end while the
    // application still exists: the application object's destructor would
    // wait for them only after it is gone, and their replies to the main
    // queue would be dropped.
    if (!QThreadPool::globalInstance()->waitForDone(backgroundJobsTimeoutMs))
        qCWarning(lcLaunch) << "Background jobs were still running at exit";
    // appLaunchedAt_ is set only at launch, so the uptime event is sent only if launch ran. For
    // example, 90 500 ms since launch is reported as 90.5 seconds.
    if (appLaunchedAt_) {
        const double uptime = appLaunchedAt_->msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0;
        analyticsService_->track(QStringLiteral("app_terminated"), {{QStringLiteral("app_uptime_seconds"), uptime}});
        // The wait is bounded so that the terminate event can leave before the process ends.
        analyticsService_->waitForPendingSends(analyticsSendTimeout);
    }
}

// `start` is an earlier launchClockSeconds reading, and the phase time is the difference.
void AppDelegate::recordLaunchPhase(const QString& name, double start) {
    recordLaunchSummary(name, launchClockSeconds() - start);
}

void AppDelegate::recordLaunchSummary(const QString& name, double seconds) {
    logDuration(name, seconds);
    LaunchProfiler::record(name, seconds);
}

// Gives nullopt when no project configuration resolves. Otherwise the callback URL and app name
// are fixed values.
std::optional<authflow::AuthFlowConfiguration> AppDelegate::makeAuthFlowConfiguration(const BundleInfo& bundle) {
    const auto project = resolveAuthProjectConfiguration(bundle);
    if (!project) return std::nullopt;
    return authflow::AuthFlowConfiguration{project->supabaseURL, project->supabaseKey,
                                           QUrl(QStringLiteral("alignetta://auth/callback")),
                                           QStringLiteral("Alignetta")};
}

// Without a configuration there is no store. A null authStore_ then skips the auth start, sets the
// startup message and turns off callback handling.
std::shared_ptr<authflow::AuthStore> AppDelegate::makeAuthStore(
    const std::optional<authflow::AuthFlowConfiguration>& configuration) {
    if (!configuration) return nullptr;
    return std::make_shared<authflow::AuthStore>(std::make_shared<authflow::SupabaseAuthService>(*configuration));
}

// Falls back to the no-op service, so callers can track without checking.
std::shared_ptr<AnalyticsTracking> AppDelegate::makeAnalyticsService(const BundleInfo& bundle) {
    const auto configuration = PostHogAnalyticsConfiguration::resolve(bundle);
    if (!configuration) {
        qCInfo(lcLaunch) << "PostHog analytics config missing. Product analytics are disabled until Alignetta PostHog "
                            "values are set.";
        return std::make_shared<NoopAnalyticsService>();
    }
    return std::make_shared<PostHogAnalyticsService>(*configuration, UserDefaults::standard(), sharedHttpClient(), bundle);
}

void AppDelegate::applicationDidFinishLaunching() {
    // A second call does nothing.
    if (launched_) return;
    launched_ = true;

    const double launchStart = launchClockSeconds();
    appLaunchedAt_ = QDateTime::currentDateTimeUtc();
    // The reset runs synchronously on the profiler's queue, so the phases below are recorded into
    // a fresh profile.
    LaunchProfiler::queue()->sync([] { LaunchProfiler::reset(); });
    // No taskbar entry until a window is shown (the window coordinator follows
    // the showInDock setting), and no scroll-bar default to register: our
    // scroll areas always show their scroll bars.

    const double graphStart = launchClockSeconds();
    // graphStart is kept for the total service-graph time, while `start` is reset for each phase.
    double start = graphStart;
    storage_ = std::make_shared<StorageService>();
    // A session the last run could not stop (killed, power lost) is closed
    // before a new one can start.
    try {
        // A failure here is logged and launch goes on without closing those sessions.
        if (const int closed = storage_->closeUnfinishedSessions(); closed > 0)
            qCInfo(lcLaunch) << "Closed" << closed << "session(s) left open by an earlier run";
    } catch (const std::exception& error) {
        qCWarning(lcLaunch) << "Could not close sessions left open:" << error.what();
    }
    // Storage is built first because most of the services below take it.
    recordLaunchPhase(QStringLiteral("StorageService initialized"), start);

    start = launchClockSeconds();
    settings_ = std::make_shared<SettingsService>(storage_);
    recordLaunchPhase(QStringLiteral("SettingsService initialized"), start);

    start = launchClockSeconds();
    history_ = std::make_shared<HistoryService>(storage_);
    recordLaunchPhase(QStringLiteral("HistoryService initialized"), start);

    start = launchClockSeconds();
    {
        // Reminders and the recalibration prompt appear as the overlay panels.
        AlertService::Dependencies alertDependencies;
        alertDependencies.panels = std::make_shared<OverlayPanelFactory>();
        alerts_ = std::make_shared<AlertService>(storage_, std::move(alertDependencies));
    }
    recordLaunchPhase(QStringLiteral("AlertService initialized"), start);

    start = launchClockSeconds();
    updater_ = std::make_shared<UpdaterService>();
    recordLaunchPhase(QStringLiteral("UpdaterService initialized"), start);

    start = launchClockSeconds();
    // The project configuration is derived from the auth configuration. It stays empty when auth
    // is not configured, and it reaches feature requests and the app state either way.
    const auto authConfiguration = makeAuthFlowConfiguration();
    std::optional<AuthProjectConfiguration> projectConfiguration;
    if (authConfiguration)
        projectConfiguration = AuthProjectConfiguration{authConfiguration->supabaseURL, authConfiguration->supabaseKey};
    featureRequests_ = std::make_shared<FeatureRequestCollectionService>(
        std::make_shared<StoredFeatureRequestCompletions>(storage_), projectConfiguration);
    recordLaunchPhase(QStringLiteral("FeatureRequestCollectionService initialized"), start);

    start = launchClockSeconds();
    camera_ = CameraService::create();
    recordLaunchPhase(QStringLiteral("CameraService initialized"), start);

    start = launchClockSeconds();
    analysis_ = std::make_shared<PostureAnalysisService>();
    DetectionBackend backend = settings_->settings().detectionModelQuality;
    // A saved quality whose backend is unavailable falls back to best. The same backend then goes
    // to calibration, so both services use one model.
    if (!analysis_->isBackendAvailable(backend)) backend = DetectionBackend::best;
    analysis_->setCurrentBackend(backend);
    recordLaunchPhase(QStringLiteral("PostureAnalysisService initialized"), start);
    calibration_ = CalibrationService::create(camera_, storage_);
    calibration_->setDetectionBackend(backend);
    // This phase is measured from the same start as the analysis service, so its time includes
    // that service's creation too.
    recordLaunchPhase(QStringLiteral("CalibrationService initialized"), start);

    start = launchClockSeconds();
    // Analytics is replaced here; any track before this point went to the no-op.
    analyticsService_ = makeAnalyticsService();
    analyticsService_->track(QStringLiteral("app_launched"), {{QStringLiteral("detection_backend"), backend.rawValue()}});
    recordLaunchPhase(QStringLiteral("AnalyticsService initialized"), start);

    start = launchClockSeconds();
    // One logind monitor for the whole process: the session pauses over
    // sleep, and the compaction checks the day on wake.
    sleepMonitor_ = std::make_shared<LogindSleepMonitor>();
    {
        SessionService::Dependencies sessionDependencies{};
        // The same monitor is later given to the compaction scheduler, so one monitor serves both
        // sleep pauses and wake checks.
        sessionDependencies.sleepMonitor = sleepMonitor_;
        session_ = SessionService::create(camera_, analysis_, alerts_, storage_, settings_, calibration_, analyticsService_,
                                          std::move(sessionDependencies));
    }
    recordLaunchPhase(QStringLiteral("SessionService initialized"), start);

    start = launchClockSeconds();
    // The lambda holds the session service by shared pointer, so calibration can ask at any time
    // whether a session is running.
    calibration_->setIsSessionActive([session = session_] { return session->currentSession().has_value(); });
    authStore_ = makeAuthStore(authConfiguration);
    recordLaunchPhase(QStringLiteral("Auth configuration/store initialized"), start);

    const double interfaceStart = launchClockSeconds();
    start = interfaceStart;
    auto shellHooks = std::make_shared<DesktopShellHooks>();
    std::optional<QString> startupMessage;
    // The app state shows a startup message only when auth could not be configured.
    if (!authStore_) startupMessage = QString::fromLatin1(authConfigurationMissingMessage);
    appState_ = std::make_unique<AppState>(session_, settings_, calibration_, history_, alerts_, updater_,
                                           featureRequests_, storage_, camera_, nullptr, authStore_,
                                           projectConfiguration, startupMessage,
                                           AppState::Dependencies{nullptr, shellHooks});
    recordLaunchPhase(QStringLiteral("AppState initialized"), start);

    start = launchClockSeconds();
    // Reminder event changes refresh today's summary only while the app state exists.
    alerts_->onReminderEventsChanged = [state = QPointer<AppState>(appState_.get())] {
        if (state) state->refreshTodaySummary();
    };
    menuBarController_ = std::make_unique<MenuBarController>(*appState_);
    recordLaunchPhase(QStringLiteral("MenuBarController initialized"), start);

    start = launchClockSeconds();
    shellHooks->applyDynamicAppIcon(settings_->settings());
    recordLaunchPhase(QStringLiteral("Dynamic app icon applied"), start);

    const double now = launchClockSeconds();
    // The interface time counts from interfaceStart, and the critical path counts from the very
    // start of launch.
    recordLaunchSummary(QStringLiteral("Launch UI bootstrap ready"), now - interfaceStart);
    recordLaunchSummary(QStringLiteral("Launch critical path finished"), now - launchStart);

    // Both steps read the app state, so they come after it is built.
    scheduleLaunchRequest();
    startCalibrationSmokeIfRequested();

    start = launchClockSeconds();
    DebugWindowController::WindowHooks windowHooks;
    windowHooks.registerWindow = [](QWidget* window) { AppWindowCoordinator::shared().registerWindow(window); };
    windowHooks.present = [](QWidget* window) { AppWindowCoordinator::shared().present(window, std::nullopt); };
    debugWindowController_ = std::make_unique<DebugWindowController>(
        session_, calibration_, settings_, std::make_shared<DebugLabService>(), std::move(windowHooks));
    // The app state gets a raw pointer; the delegate keeps ownership through its unique_ptr.
    appState_->setDebugWindowController(debugWindowController_.get());
    recordLaunchPhase(QStringLiteral("Debug tooling initialized"), start);

    recordLaunchSummary(QStringLiteral("Launch service graph ready"), launchClockSeconds() - graphStart);

    // Launch and daily compaction, each followed by a history sync request.
    CompactionScheduler::Hooks compactionHooks;
    // The hook holds storage by shared pointer, so compaction never outlives the store.
    compactionHooks.compact = [store = storage_](const QDateTime& cutoff) { store->compact(cutoff); };
    compactionHooks.afterCompaction = [state = QPointer<AppState>(appState_.get())] {
        if (state) state->requestCloudHistorySync();
    };
    compactionScheduler_ = std::make_unique<CompactionScheduler>(std::move(compactionHooks));
    // Wakes are watched before the first run starts, so that the scheduler sees every wake from
    // the start.
    compactionScheduler_->watchWakes(*sleepMonitor_);
    compactionScheduler_->start();

    // Auth starts last, only when a store exists.
    if (authStore_) startAuthStore();
}

AppDelegate::LaunchRequest AppDelegate::launchRequest(SessionState::Kind sessionState,
                                                     const std::optional<QString>& openSettingsOnLaunch) {
    // An uncalibrated session takes priority over the settings variable.
    if (sessionState == SessionState::Kind::uncalibrated) return LaunchRequest::menuPopover;
    // Only the exact value "1" opens the settings.
    if (openSettingsOnLaunch == QLatin1String("1")) return LaunchRequest::settings;
    return LaunchRequest::none;
}

bool AppDelegate::isCalibrationSmokeRequested(const std::optional<QString>& automation, const QStringList& arguments) {
    // Either the environment value or the command-line flag is enough.
    return automation == QLatin1String("calibration_smoke") || arguments.contains(QStringLiteral("--calibration-smoke"));
}

namespace {
// Tells an unset variable (nullopt) apart from one that is set but empty.
std::optional<QString> environmentValue(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
    return qEnvironmentVariable(name);
}
}  // namespace

void AppDelegate::scheduleLaunchRequest() {
    const QPointer<AppState> state(appState_.get());
    // The popover opens after kMenuPopoverDelay (350 ms); the settings open on the next main-queue
    // turn.
    switch (launchRequest(appState_->sessionState().kind, environmentValue("ALIGNETTA_OPEN_SETTINGS_ON_LAUNCH"))) {
    case LaunchRequest::menuPopover:
        MainQueue::asyncAfter(kMenuPopoverDelay, [state] {
            if (state) state->setShowingMenuPopover(true);
        });
        break;
    case LaunchRequest::settings:
        MainQueue::async([state] {
            if (state) state->setShowingSettings(true);
        });
        break;
    case LaunchRequest::none:
        break;
    }
}

void AppDelegate::startCalibrationSmokeIfRequested() {
    if (!isCalibrationSmokeRequested(environmentValue("ALIGNETTA_AUTOMATION"), QCoreApplication::arguments())) return;
    // Owned by the application state, whose services it drives.
    auto* run = new CalibrationSmokeRun(appState_->calibrationService(), appState_->sessionService(), appState_.get());
    run->start();
}

void AppDelegate::startAuthStore() {
    const double start = launchClockSeconds();
    // The network monitor is created only once, however many times this runs.
    if (!networkMonitor_) {
        networkMonitor_ = std::make_unique<NetworkPathMonitor>([state = QPointer<AppState>(appState_.get())] {
            if (state) state->requestCloudHistorySync();
        });
        networkMonitor_->start();
    }
    recordLaunchPhase(QStringLiteral("Network monitor started"), start);
    // The auth start is deferred to the main queue. Its completion time counts from when that
    // queued task runs, not from `start`.
    MainQueue::async([this, store = authStore_] {
        const double taskStart = launchClockSeconds();
        store->start([this, taskStart] {
            recordLaunchSummary(QStringLiteral("AuthStore.start completed"), launchClockSeconds() - taskStart);
        });
    });
}

}  // namespace alignetta
