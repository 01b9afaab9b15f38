/*
 * Keeps the application's observable state on the main thread: the session state, latest posture
 * sample, settings-driven detection model, sign-in state, administrator flag, today's summary and
 * window requests. Every write goes through assign, which emits willChange and then the field's
 * own signal. The session, settings and auth publishers are delivered on the main thread; slow
 * reads run on the global thread pool and come back through MainQueue::async, guarded by a
 * QPointer or the weak alive_ token. A sign-in change drives, in order, the history scope, local
 * history adoption, the administrator flag, cloud sync and the feature-request campaign.
 */
#include "appstate/AppState.h"

#include "appstate/AdministratorFlag.h"
#include "appstate/LaunchProfiler.h"
#include "authflow/AuthStore.h"
#include "engine/CalibrationService.h"
#include "engine/CameraService.h"
#include "online/CloudHistorySyncService.h"
#include "online/DeviceIdentity.h"
#include "online/FeatureRequestCollectionService.h"
#include "online/UpdaterService.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "storage/SettingsService.h"
#include "storage/StorageServiceProtocol.h"
#include "storage/StoreIdentity.h"
#include "platform/UserDefaults.h"

#include <QDateTime>
#include <QPointer>
#include <QThreadPool>

#include <exception>

namespace alignetta {

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcAppState, "AppState")

class NoShellHooks final : public ApplicationShellHooks {
public:
    // Used when no shell hooks are injected: dock visibility and the dynamic icon are left
    // untouched.
    void updateDockVisibility(bool) override {}
    void applyDynamicAppIcon(const UserSettings&) override {}
};
}  // namespace

// Null dependencies get defaults: the standard UserDefaults wrapped with a no-op deleter so the
// shared pointer never deletes it, the XDG autostart login item, no-op shell hooks and an
// AdministratorFlag over the build's addresses. Later initializers read *defaults_, which relies
// on defaults_ being declared before deviceID_ and administratorFlag_. The device ID comes from
// injected defaults when given, otherwise from DeviceIdentity::current().
AppState::AppState(std::shared_ptr<SessionServiceProtocol> sessionService,
                   std::shared_ptr<SettingsService> settingsService,
                   std::shared_ptr<CalibrationServiceProtocol> calibrationService,
                   std::shared_ptr<HistoryServiceProtocol> historyService, std::shared_ptr<AlertService> alertService,
                   std::shared_ptr<UpdaterService> updaterService,
                   std::shared_ptr<FeatureRequestCollectionService> featureRequestCollectionService,
                   std::shared_ptr<StorageServiceProtocol> storageService, std::shared_ptr<CameraService> cameraService,
                   DebugWindowPresenter* debugWindowController, std::shared_ptr<authflow::AuthStore> authStore,
                   std::optional<AuthProjectConfiguration> authProjectConfiguration,
                   std::optional<QString> authConfigurationMessage, Dependencies dependencies)
    : sessionService_(std::move(sessionService)),
      settingsService_(std::move(settingsService)),
      calibrationService_(std::move(calibrationService)),
      historyService_(std::move(historyService)),
      alertService_(std::move(alertService)),
      updaterService_(std::move(updaterService)),
      featureRequestCollectionService_(std::move(featureRequestCollectionService)),
      storageService_(std::move(storageService)),
      cameraService_(std::move(cameraService)),
      debugWindowController_(debugWindowController),
      authStore_(std::move(authStore)),
      defaults_(dependencies.defaults ? dependencies.defaults
                                      : std::shared_ptr<UserDefaults>(&UserDefaults::standard(), [](UserDefaults*) {})),
      deviceID_(dependencies.defaults ? DeviceIdentity::resolveDeviceID(*defaults_) : DeviceIdentity::current()),
      loginItem_(dependencies.loginItem ? std::move(dependencies.loginItem)
                                        : std::make_shared<XdgAutostartLoginItem>()),
      shell_(dependencies.shell ? std::move(dependencies.shell) : std::make_shared<NoShellHooks>()),
      administratorFlag_(dependencies.administratorFlag
                             ? std::move(dependencies.administratorFlag)
                             : std::make_shared<AdministratorFlag>(*defaults_,
                                                                   AdministratorFlag::builtInAdminEmails(BundleInfo::main()),
                                                                   sharedHttpClient())),
      authProjectConfiguration_(std::move(authProjectConfiguration)) {
    // Without an auth configuration there is no sync service, and startCloudHistorySync returns
    // early.
    if (authProjectConfiguration_)
        cloudHistorySyncService_ =
            std::make_unique<CloudHistorySyncService>(*authProjectConfiguration_, storageService_, deviceID_);
    // Read synchronously so every field holds a value before the first publisher delivery arrives.
    detectionModelQuality_ = settingsService_->settings().detectionModelQuality;
    sessionState_ = sessionService_->sessionState();
    // No auth store means the signed-out state; only failWithoutSignIn changes it then.
    authState_ = authStore_ ? authStore_->state() : authflow::AuthState::signedOut();
    authConfigurationMessage_ = std::move(authConfigurationMessage);

    // Queued deliveries check this pointer, so a value arriving after destruction is dropped.
    QPointer<AppState> self(this);
    // The session publisher sends its current state at once, so sessionState_ is assigned again
    // once that value is delivered on the main thread.
    sessionService_->sessionStatePublisher()
        .receiveOnMain()
        .subscribe([self](const SessionState& state) {
            if (self) self->assign(self->sessionState_, state, &AppState::sessionStateChanged);
        })
        .store(cancellables_);
    // Samples are assigned without comparison; each one emits willChange and latestSampleChanged.
    sessionService_->latestSamplePublisher()
        .receiveOnMain()
        .subscribe([self](const PostureSample& sample) {
            if (self) self->handleLatestSample(sample);
        })
        .store(cancellables_);
    settingsService_->settingsPublisher()
        .receiveOnMain()
        .subscribe([self](const UserSettings& settings) {
            if (self) self->applySettings(settings);
        })
        .store(cancellables_);
    if (authStore_) {
        authStore_->statePublisher()
            .receiveOnMain()
            .subscribe([self](const authflow::AuthState& state) {
                if (self) self->handleAuthStateChange(state);
            })
            .store(cancellables_);
    }

    // Hourly history sync; the first tick comes an hour after start-up.
    periodicSyncTimer_.setInterval(std::chrono::hours(1));
    // PreciseTimer asks for millisecond accuracy instead of the default coarse timer's looser
    // margin.
    periodicSyncTimer_.setTimerType(Qt::PreciseTimer);
    // Each tick syncs with whatever authState_ holds at that moment.
    connect(&periodicSyncTimer_, &QTimer::timeout, this, [this] { startCloudHistorySync(authState_); });
    periodicSyncTimer_.start();

    // The initial auth state fixes the history scope and starts the admin lookup; feature requests
    // wait for the main queue, and nullopt makes them read authState_ when they run.
    updateHistoryScope(authState_);
    refreshAdminStatus(authState_);
    MainQueue::async([self] {
        if (self) self->refreshFeatureRequests(std::nullopt);
    });
}

AppState::~AppState() = default;

template <typename T>
void AppState::assign(T& field, T value, void (AppState::*changed)()) {
    emit willChange();
    field = std::move(value);
    emit(this->*changed)();
}

// ---- requests ---------------------------------------------------------------

void AppState::setShowingCalibration(bool value) { assign(showingCalibration_, value, &AppState::showingCalibrationChanged); }
void AppState::setShowingSettings(bool value) { assign(showingSettings_, value, &AppState::showingSettingsChanged); }
void AppState::setShowingPopover(bool value) { assign(showingPopover_, value, &AppState::showingPopoverChanged); }
void AppState::setShowingMenuPopover(bool value) { assign(showingMenuPopover_, value, &AppState::showingMenuPopoverChanged); }
void AppState::setDetailWindowDestination(DetailWindowDestination value) {
    assign(detailWindowDestination_, value, &AppState::detailWindowDestinationChanged);
}
void AppState::setLiveRecalibrationRequestID(std::optional<QUuid> value) {
    assign(liveRecalibrationRequestID_, std::move(value), &AppState::liveRecalibrationRequestIDChanged);
}
void AppState::setShowingAuthSheet(bool value) { assign(showingAuthSheet_, value, &AppState::showingAuthSheetChanged); }
void AppState::setPendingSessionStartAfterCalibration(bool value) {
    assign(pendingSessionStartAfterCalibration_, value, &AppState::pendingSessionStartAfterCalibrationChanged);
}

// The destination is set first so a listener reacting to the popover flag already sees it.
void AppState::requestDetailWindow(DetailWindowDestination destination) {
    setDetailWindowDestination(destination);
    setShowingPopover(true);
}

void AppState::requestLiveRecalibration() {
    setDetailWindowDestination(DetailWindowDestination::live);
    // A fresh ID each time, so two requests in a row still differ.
    setLiveRecalibrationRequestID(QUuid::createUuid());
    setShowingPopover(true);
}

// ---- subscribers ------------------------------------------------------------

void AppState::handleLatestSample(const PostureSample& sample) {
    assign(latestSample_, std::optional<PostureSample>(sample), &AppState::latestSampleChanged);
}

void AppState::applySettings(const UserSettings& settings) {
    // The old model and the baseline are read before the new model is assigned; a storage error
    // counts as no baseline.
    const DetectionBackend previousModel = detectionModelQuality_;
    bool hasActiveBaseline = false;
    try {
        hasActiveBaseline = storageService_->activeCalibrationBaseline().has_value();
    } catch (const std::exception&) {
        hasActiveBaseline = false;
    }
    assign(detectionModelQuality_, settings.detectionModelQuality, &AppState::detectionModelQualityChanged);
    sessionService_->applyDetectionBackendSetting(settings.detectionModelQuality);
    shell_->updateDockVisibility(settings.showInDock);
    applyLoginItem(settings.launchAtLogin);
    // Recalibration is asked for only when the model changed and a baseline exists. The model is
    // read from settings at construction, so a first delivery carrying the same value does not
    // trigger it; changing it later with a saved baseline does.
    if (previousModel != settings.detectionModelQuality && hasActiveBaseline) setShowingCalibration(true);
    shell_->applyDynamicAppIcon(settings);
}

void AppState::applyLoginItem(bool launchAtLogin) {
    // Failures are dropped; the next settings value tries again.
    const LoginItemStatus status = loginItem_->status();
    // Any status other than enabled registers when wanted; any status other than notRegistered
    // unregisters when not.
    if (launchAtLogin && status != LoginItemStatus::enabled) {
        loginItem_->registerItem();
    } else if (!launchAtLogin && status != LoginItemStatus::notRegistered) {
        loginItem_->unregisterItem();
    }
}

// ---- today's summary ----------------------------------------------------------

void AppState::refreshTodaySummary() {
    // The start time is taken on the main thread, so the logged time covers the queue wait and the
    // read.
    const double start = launchClockSeconds();
    std::weak_ptr<bool> alive = alive_;
    QPointer<AppState> self(this);
    // The history service is copied so it outlives AppState while the task runs; alive_ is checked
    // once before reading, self only back on the main thread.
    std::shared_ptr<HistoryServiceProtocol> history = historyService_;
    QThreadPool::globalInstance()->start([alive, self, history, start] {
        if (alive.expired()) return;
        std::optional<DaySummary> summary;
        try {
            summary = history->daySummary(QDateTime::currentDateTime());
        } catch (const std::exception&) {
            // A failed read clears the shown summary rather than keeping the old one.
            summary.reset();
        }
        MainQueue::async([self, summary, start] {
            if (!self) return;
            self->assign(self->todaySummary_, summary, &AppState::todaySummaryChanged);
            const double elapsed = launchClockSeconds() - start;
            qCInfo(lcAppState).noquote() << "Today summary refreshed in" << formatLaunchSeconds(elapsed) + QLatin1Char('s');
            AppStateLaunchProfiler::appendMetric(QStringLiteral("Today summary refreshed"), elapsed);
        });
    });
}

void AppState::checkPoseModel() {
    // Runs once per AppState; poseModelAvailable_ stays empty until the background check answers.
    if (poseModelCheckStarted_) return;
    poseModelCheckStarted_ = true;
    QPointer<AppState> self(this);
    std::shared_ptr<SessionServiceProtocol> session = sessionService_;
    QThreadPool::globalInstance()->start([self, session] {
        const bool available = session->isBackendAvailable(DetectionBackend::standard);
        MainQueue::async([self, available] {
            if (!self) return;
            if (!available) qCWarning(lcAppState) << "The pose model could not be loaded; nobody can be detected";
            self->assign(self->poseModelAvailable_, std::optional<bool>(available), &AppState::poseModelAvailableChanged);
        });
    });
}

void AppState::refreshTodaySummaryIfNeeded() {
    // Only the first call refreshes; later refreshes must call refreshTodaySummary.
    if (hasRequestedInitialTodaySummary_) return;
    hasRequestedInitialTodaySummary_ = true;
    refreshTodaySummary();
}

void AppState::resetDisplayedHistory() {
    assign(latestSample_, std::optional<PostureSample>(), &AppState::latestSampleChanged);
    assign(todaySummary_, std::optional<DaySummary>(), &AppState::todaySummaryChanged);
    // A new token each time, so listeners of historyRefreshTokenChanged always get a distinct
    // value.
    assign(historyRefreshToken_, QUuid::createUuid(), &AppState::historyRefreshTokenChanged);
}

// ---- computed -----------------------------------------------------------------

std::optional<authflow::AuthUser> AppState::currentUser() const {
    if (const authflow::AuthUser* user = authState_.user()) return *user;
    return std::nullopt;
}

bool AppState::canShowDebuggingTool() const {
    // The app-review check joins with the administrator flag.
    return authState_.isAuthenticated() && isAdminAccount_ && settingsService_->settings().showDebuggingTool;
}

// ---- sign-in ---------------------------------------------------------------------

std::function<void()> AppState::afterStoreStates(std::function<void()> done) {
    // The store's states reach authState_ through the main queue; queueing the
    // completion behind them lets callers read the state the operation made.
    std::weak_ptr<bool> alive = alive_;
    // A null done, or one whose AppState is gone, is skipped.
    return [alive, done = std::move(done)] {
        MainQueue::async([alive, done] {
            if (!alive.expired() && done) done();
        });
    };
}

// Sets the failed state at once, then runs done behind any queued store states, like the
// store-backed calls.
void AppState::failWithoutSignIn(std::function<void()> done) {
    const QString message = authConfigurationMessage_.value_or(QStringLiteral("Email-code sign in is not configured."));
    assign(authState_, authflow::AuthState::failed(message), &AppState::authStateChanged);
    afterStoreStates(std::move(done))();
}

void AppState::requestEmailCode(const QString& email, std::function<void()> done) {
    // With no auth store every sign-in call fails with the configuration message.
    if (!authStore_) return failWithoutSignIn(std::move(done));
    authStore_->requestEmailCode(email, afterStoreStates(std::move(done)));
}

void AppState::verifyEmailCode(const QString& email, const QString& code, std::function<void()> done) {
    if (!authStore_) return failWithoutSignIn(std::move(done));
    authStore_->verifyEmailCode(email, code, afterStoreStates(std::move(done)));
}

void AppState::signOut(std::function<void()> done) {
    // Without a store there is nothing to sign out of; done still runs queued.
    if (!authStore_) return afterStoreStates(std::move(done))();
    authStore_->signOut(afterStoreStates(std::move(done)));
}

// ---- account reactions ------------------------------------------------------------

void AppState::handleAuthStateChange(const authflow::AuthState& state) {
    // The order matters: authState_ first so listeners read the new state, the scope before
    // adoption so new records already go to the account, and the feature-request refresh queued
    // with this state rather than a later one.
    assign(authState_, state, &AppState::authStateChanged);
    updateHistoryScope(state);
    assign(historyRefreshToken_, QUuid::createUuid(), &AppState::historyRefreshTokenChanged);
    adoptLocalHistory(state);
    refreshAdminStatus(state);
    startCloudHistorySync(state);
    QPointer<AppState> self(this);
    MainQueue::async([self, state] {
        if (self) self->refreshFeatureRequests(state);
    });
}

void AppState::updateHistoryScope(const authflow::AuthState& state) {
    const QString key = QLatin1String(storeidentity::currentHistoryScopeIDKey);
    // A user scopes history to their lower-case ID, signing out scopes it to this device; other
    // states without a user leave the key as it was.
    if (const authflow::AuthUser* user = state.user()) {
        defaults_->setString(key, user->id.toString(QUuid::WithoutBraces).toLower());
    } else if (state.kind() == authflow::AuthState::Case::signedOut) {
        defaults_->setString(key, storeidentity::localScopeID(deviceID_));
    }
}

void AppState::adoptLocalHistory(const authflow::AuthState& state) {
    const authflow::AuthUser* user = state.user();
    if (!user) return;
    try {
        storageService_->adoptLocalHistory(user->id.toString(QUuid::WithoutBraces).toLower(), deviceID_);
    } catch (const std::exception& error) {
        // The scope has moved already: new records go to the account, and the
        // next authenticated state tries the old ones again.
        qCCritical(lcAppState).noquote() << "Local history adoption failed:" << QString::fromUtf8(error.what());
        return;
    }
    // Only a successful adoption announces a refresh here.
    assign(historyRefreshToken_, QUuid::createUuid(), &AppState::historyRefreshTokenChanged);
}

void AppState::refreshAdminStatus(const authflow::AuthState& state) {
    QPointer<AppState> self(this);
    // publish can run during refresh, with false or the local answer, and again when the lookup
    // answers.
    administratorFlag_->refresh(state, authProjectConfiguration_, [self](bool isAdmin) {
        if (self) self->assign(self->isAdminAccount_, isAdmin, &AppState::isAdminAccountChanged);
    });
}

void AppState::refreshFeatureRequests(std::optional<authflow::AuthState> state) {
    std::shared_ptr<FeatureRequestCollectionService> service = featureRequestCollectionService_;
    if (!service) return;
    QPointer<AppState> self(this);
    // A passed state is used both here and in the completion; nullopt reads authState_ now and
    // again when the campaign arrives.
    service->refreshActiveCampaign(state.value_or(authState_), [self, service, state] {
        if (!self) return;
        const std::optional<FeatureRequestCampaign> campaign = service->activeCampaign();
        // Completion is refreshed only when a campaign is active.
        if (campaign) service->refreshCompletion(campaign->collectionKey, state.value_or(self->authState_));
    });
}

// Uses the current state, like the hourly timer.
void AppState::requestCloudHistorySync() { startCloudHistorySync(authState_); }

void AppState::startCloudHistorySync(const authflow::AuthState& state) {
    // The running sync is cancelled before any check, so a signed-out state or the review account
    // also stops it.
    if (cloudHistorySyncTask_) cloudHistorySyncTask_->cancel();
    if (!cloudHistorySyncService_ || !state.isAuthenticated()) return;
    if (administratorFlag_->isAppReviewAccount(*state.user())) return;  // the review account never syncs
    cloudHistorySyncTask_ = cloudHistorySyncService_->sync(
        state.user()->id, state.session()->accessToken, [](std::optional<CloudHistorySyncFailure> failure) {
            if (failure)
                qCCritical(lcAppState).noquote() << "Cloud hourly history sync failed:" << failure->localizedDescription();
        });
}

}  // namespace alignetta
