#pragma once

#include "appstate/DebugWindowPresenter.h"
#include "appstate/LoginItem.h"
#include "authflow/AuthModels.h"
#include "model/Enumerations.h"
#include "model/PostureSample.h"
#include "model/UserSettings.h"
#include "monitoring/SessionService.h"
#include "platform/BundleInfo.h"
#include "platform/Cancellable.h"
#include "storage/HistoryService.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <functional>

#include <memory>
#include <optional>

namespace alignetta {

class AdministratorFlag;
class CloudHistorySyncService;
class CloudHistorySyncTask;
class FeatureRequestCollectionService;
class UpdaterService;
class UserDefaults;
namespace authflow {
class AuthStore;
}

// The page of the detail window.
enum class DetailWindowDestination { live, history, settings };

// What settings changes do to the desktop shell, which lives above this
// library: the taskbar entry and the application icon. The application
// delegate hands in the real ones; the default does nothing.
class ApplicationShellHooks {
public:
    virtual ~ApplicationShellHooks() = default;
    // `showInDock`: whether our windows appear in the taskbar.
    virtual void updateDockVisibility(bool showInDock) = 0;
    virtual void applyDynamicAppIcon(const UserSettings& settings) = 0;
};

// The one object every view observes. Holds the services' handles, mirrors
// their state in properties (each write announced by willChange() before and
// the property's own signal after), carries the views' requests to the
// menu-bar controller as one-shot flags (a writer sets one, the consumer
// acts and sets it back on a later main-queue turn), and applies every
// settings value: detection backend, taskbar visibility, login item, icon.
//
// Main thread only. Created once by the application delegate and kept until
// the process ends. The streams it subscribes to are delivered on later
// main-queue turns, so the first state, settings and sign-in values arrive
// after the constructor returns.
class AppState : public QObject {
    Q_OBJECT
public:
    // Replaceable collaborators; tests pass their own.
    struct Dependencies {
        std::shared_ptr<LoginItemService> loginItem;      // default: XdgAutostartLoginItem
        std::shared_ptr<ApplicationShellHooks> shell;     // default: does nothing
        // default: the defaults below, the build's addresses, the shared HTTP client
        std::shared_ptr<AdministratorFlag> administratorFlag;
        // Where the history scope is written (the store reads it there) and
        // where the device identifier is kept; default: the standard defaults.
        std::shared_ptr<UserDefaults> defaults;
    };

    AppState(std::shared_ptr<SessionServiceProtocol> sessionService, std::shared_ptr<SettingsService> settingsService,
             std::shared_ptr<CalibrationServiceProtocol> calibrationService,
             std::shared_ptr<HistoryServiceProtocol> historyService, std::shared_ptr<AlertService> alertService,
             std::shared_ptr<UpdaterService> updaterService,
             std::shared_ptr<FeatureRequestCollectionService> featureRequestCollectionService,
             std::shared_ptr<StorageServiceProtocol> storageService, std::shared_ptr<CameraService> cameraService,
             DebugWindowPresenter* debugWindowController, std::shared_ptr<authflow::AuthStore> authStore,
             std::optional<AuthProjectConfiguration> authProjectConfiguration,
             std::optional<QString> authConfigurationMessage, Dependencies dependencies = {});
    ~AppState() override;

    // ---- service handles --------------------------------------------------
    SessionServiceProtocol& sessionService() const { return *sessionService_; }
    SettingsService& settingsService() const { return *settingsService_; }
    CalibrationServiceProtocol& calibrationService() const { return *calibrationService_; }
    HistoryServiceProtocol& historyService() const { return *historyService_; }
    // Held for the views; absent only in tests that do not need it.
    AlertService* alertService() const { return alertService_.get(); }
    UpdaterService* updaterService() const { return updaterService_.get(); }
    FeatureRequestCollectionService* featureRequestCollectionService() const {
        return featureRequestCollectionService_.get();
    }
    StorageServiceProtocol& storageService() const { return *storageService_; }
    CameraService* cameraService() const { return cameraService_.get(); }
    // The debug window controller, as the views use it; absent until the
    // application delegate has built the debug tooling.
    DebugWindowPresenter* debugWindowController() const { return debugWindowController_; }
    // Assigned once by the application delegate after the debug tooling is built.
    void setDebugWindowController(DebugWindowPresenter* controller) { debugWindowController_ = controller; }
    authflow::AuthStore* authStore() const { return authStore_.get(); }
    const std::optional<AuthProjectConfiguration>& authProjectConfiguration() const { return authProjectConfiguration_; }
    CloudHistorySyncService* cloudHistorySyncService() const { return cloudHistorySyncService_.get(); }

    // ---- mirrors ------------------------------------------------------------
    const SessionState& sessionState() const { return sessionState_; }
    const std::optional<PostureSample>& latestSample() const { return latestSample_; }
    const std::optional<DaySummary>& todaySummary() const { return todaySummary_; }
    DetectionBackend detectionModelQuality() const { return detectionModelQuality_; }
    const authflow::AuthState& authState() const { return authState_; }
    const std::optional<QString>& authConfigurationMessage() const { return authConfigurationMessage_; }
    bool isAdminAccount() const { return isAdminAccount_; }
    const QUuid& historyRefreshToken() const { return historyRefreshToken_; }
    // Whether the pose model loads; none until checkPoseModel() has answered.
    const std::optional<bool>& poseModelAvailable() const { return poseModelAvailable_; }
    // The first call asks the session service on the global thread pool (the
    // model loads there, not on the main thread) and publishes the answer on
    // the main queue; later calls do nothing. The views call it when they
    // appear, so the model is not loaded before anything needs it.
    void checkPoseModel();

    // ---- requests (one-shot flags and identifiers) -------------------------
    bool showingCalibration() const { return showingCalibration_; }
    bool showingSettings() const { return showingSettings_; }
    bool showingPopover() const { return showingPopover_; }  // the detail window
    bool showingMenuPopover() const { return showingMenuPopover_; }
    DetailWindowDestination detailWindowDestination() const { return detailWindowDestination_; }
    const std::optional<QUuid>& liveRecalibrationRequestID() const { return liveRecalibrationRequestID_; }
    bool showingAuthSheet() const { return showingAuthSheet_; }
    bool pendingSessionStartAfterCalibration() const { return pendingSessionStartAfterCalibration_; }

    void setShowingCalibration(bool value);
    void setShowingSettings(bool value);
    void setShowingPopover(bool value);
    void setShowingMenuPopover(bool value);
    void setDetailWindowDestination(DetailWindowDestination value);
    void setLiveRecalibrationRequestID(std::optional<QUuid> value);
    void setShowingAuthSheet(bool value);
    void setPendingSessionStartAfterCalibration(bool value);

    // The detail window on `destination`: the page first, then the request.
    void requestDetailWindow(DetailWindowDestination destination);
    // The detail window on the live page with a fresh recalibration request.
    void requestLiveRecalibration();

    // ---- today's summary ----------------------------------------------------
    // Queries today's summary on the global thread pool and publishes it on the
    // main thread (none when the query fails), then logs and records the
    // "Today summary refreshed" launch metric. Calls are not merged.
    void refreshTodaySummary();
    // The first call refreshes; later calls do nothing.
    void refreshTodaySummaryIfNeeded();
    // Empties the sample and the summary and gives the history pages a new token.
    void resetDisplayedHistory();

    // ---- history sync -------------------------------------------------------
    // Cancels the sync run in flight and starts one for the current sign-in
    // state (none when signed out, for the app-review account or without a
    // backend). Called after compactions, when the network returns and after
    // a data reset.
    void requestCloudHistorySync();

    // ---- sign-in -------------------------------------------------------------
    // The sign-in store's operations. Each never fails towards the caller: the
    // outcome is the sign-in state. `done` runs on a later main-queue turn,
    // after every state the store published meanwhile has reached authState().
    // Without a sign-in store the state becomes `failed` with the
    // configuration message ("Email-code sign in is not configured." when
    // there is none); signOut then does nothing.
    void requestEmailCode(const QString& email, std::function<void()> done = {});
    void verifyEmailCode(const QString& email, const QString& code, std::function<void()> done = {});
    void signOut(std::function<void()> done = {});

    // ---- computed -----------------------------------------------------------
    bool isAuthConfigured() const { return authStore_ != nullptr; }
    std::optional<authflow::AuthUser> currentUser() const;
    bool canShowDebuggingTool() const;

signals:
    // Announced before every write of a mirrored or request property.
    void willChange();
    void sessionStateChanged();
    void latestSampleChanged();
    void todaySummaryChanged();
    void detectionModelQualityChanged();
    void authStateChanged();
    void isAdminAccountChanged();
    void showingCalibrationChanged();
    void showingSettingsChanged();
    void showingPopoverChanged();
    void showingMenuPopoverChanged();
    void detailWindowDestinationChanged();
    void liveRecalibrationRequestIDChanged();
    void showingAuthSheetChanged();
    void pendingSessionStartAfterCalibrationChanged();
    void historyRefreshTokenChanged();
    void poseModelAvailableChanged();

private:
    template <typename T>
    void assign(T& field, T value, void (AppState::*changed)());

    void handleLatestSample(const PostureSample& sample);
    void applySettings(const UserSettings& settings);
    void applyLoginItem(bool launchAtLogin);

    // Every published sign-in state, equal to the last or not: mirror it,
    // point the history scope at it, reload the history pages, move the
    // device's signed-out history to the account, refresh the administrator
    // flag, restart the history sync and refresh the feature-request campaign.
    void handleAuthStateChange(const authflow::AuthState& state);
    // The account's id when signed in, "local:" + device when signed out;
    // the in-between states leave the stored scope as it is.
    void updateHistoryScope(const authflow::AuthState& state);
    void adoptLocalHistory(const authflow::AuthState& state);
    void refreshAdminStatus(const authflow::AuthState& state);
    // The active campaign, then whether this user or device answered it.
    // `state` none: the current sign-in state at each step.
    void refreshFeatureRequests(std::optional<authflow::AuthState> state);
    void startCloudHistorySync(const authflow::AuthState& state);
    // Wraps `done` so that it runs after the store's queued states arrived.
    std::function<void()> afterStoreStates(std::function<void()> done);
    void failWithoutSignIn(std::function<void()> done);

    std::shared_ptr<SessionServiceProtocol> sessionService_;
    std::shared_ptr<SettingsService> settingsService_;
    std::shared_ptr<CalibrationServiceProtocol> calibrationService_;
    std::shared_ptr<HistoryServiceProtocol> historyService_;
    std::shared_ptr<AlertService> alertService_;
    std::shared_ptr<UpdaterService> updaterService_;
    std::shared_ptr<FeatureRequestCollectionService> featureRequestCollectionService_;
    std::shared_ptr<StorageServiceProtocol> storageService_;
    std::shared_ptr<CameraService> cameraService_;
    DebugWindowPresenter* debugWindowController_ = nullptr;
    std::shared_ptr<authflow::AuthStore> authStore_;
    std::shared_ptr<UserDefaults> defaults_;
    QString deviceID_;
    std::shared_ptr<LoginItemService> loginItem_;
    std::shared_ptr<ApplicationShellHooks> shell_;
    std::shared_ptr<AdministratorFlag> administratorFlag_;

    SessionState sessionState_;
    std::optional<PostureSample> latestSample_;
    std::optional<DaySummary> todaySummary_;
    DetectionBackend detectionModelQuality_;
    authflow::AuthState authState_;
    std::optional<QString> authConfigurationMessage_;
    bool isAdminAccount_ = false;
    std::optional<bool> poseModelAvailable_;
    bool poseModelCheckStarted_ = false;
    bool showingCalibration_ = false;
    bool showingSettings_ = false;
    bool showingPopover_ = false;
    bool showingMenuPopover_ = false;
    DetailWindowDestination detailWindowDestination_ = DetailWindowDestination::live;
    std::optional<QUuid> liveRecalibrationRequestID_;
    bool showingAuthSheet_ = false;
    bool pendingSessionStartAfterCalibration_ = false;

    CancellableSet cancellables_;
    std::optional<AuthProjectConfiguration> authProjectConfiguration_;
    std::unique_ptr<CloudHistorySyncService> cloudHistorySyncService_;
    QTimer periodicSyncTimer_;
    std::shared_ptr<CloudHistorySyncTask> cloudHistorySyncTask_;
    bool hasRequestedInitialTodaySummary_ = false;
    QUuid historyRefreshToken_ = QUuid::createUuid();
    // Lets queued work find out that the object is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace alignetta
