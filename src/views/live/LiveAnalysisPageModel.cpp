/*
 * Drives the Live View page from a LivePageEnvironment without touching widgets. It re-emits the
 * environment's and its display state's changes as its own changed signal. It turns each new
 * recalibration request identifier into one opening of the calibration sheet. It maps a failed
 * session start either to a calibration request or to a caption message. The display state
 * subscribes only once handleAppear() has run; after that, scoreCardInput() reads whatever the
 * display state holds. The start message and the sheet flag emit only when their value actually
 * changes.
 */
#include "views/live/LiveAnalysisPageModel.h"

#include "engine/PoseModelNotice.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "views/calibration/CalibrationFlowModel.h"
#include "views/menu/MenuPopoverModel.h"

#include <QPointer>

#include <exception>

namespace alignetta {

namespace {
ALIGNETTA_LOGGING_CATEGORY(lcLivePage, "LiveView")
}

LiveAnalysisPageModel::LiveAnalysisPageModel(LivePageEnvironment& environment, QObject* parent)
    : QObject(parent), environment_(environment) {
    // Clearing the message may emit changed on its own. The emit that follows still covers the
    // case where the message was already empty.
    connect(&environment_, &LivePageEnvironment::changed, this, [this] {
        if (isSessionRunning()) setStartMessage(QString());
        emit changed();
    });
    connect(&environment_, &LivePageEnvironment::liveRecalibrationRequestIDChanged, this,
            [this] { handleRecalibrationRequest(environment_.liveRecalibrationRequestID()); });
    connect(&displayState_, &LiveAnalysisDisplayState::changed, this, &LiveAnalysisPageModel::changed);
}

// Paused counts as running here, while isLiveSessionState() treats it as not live. A paused
// session therefore reports running to the controls while its display state has been cleared.
bool LiveAnalysisPageModel::isSessionRunning() const {
    switch (environment_.sessionState()) {
    case SessionState::Kind::active:
    case SessionState::Kind::paused:
    case SessionState::Kind::monitoringSuspended: return true;
    case SessionState::Kind::uncalibrated:
    case SessionState::Kind::idle:
    case SessionState::Kind::cameraPermissionDenied: return false;
    }
    // Reached only for a kind value outside the enumerators listed above.
    return false;
}

bool LiveAnalysisPageModel::needsInitialCalibration() const {
    return environment_.sessionState() == SessionState::Kind::uncalibrated;
}

// Without a snapshot, the sample, active scores, tilt direction and neck load keep
// ScoreCardStripInput's defaults. The four scores and the history still come from the display
// state and are zero or empty after a reset.
ScoreCardStripInput LiveAnalysisPageModel::scoreCardInput(bool compactLayout) const {
    const std::optional<LiveAnalysisSnapshot>& snapshot = displayState_.latestSnapshot();
    ScoreCardStripInput input;
    if (snapshot) {
        input.sample = snapshot->sample;
        input.activeForwardHead = snapshot->activeForwardHeadScore;
        input.activeBodyLean = snapshot->activeBodyLeanScore;
        input.headTiltDirection = snapshot->headTiltDirection;
        input.neckLoad = snapshot->sample.estimatedNeckLoadLbs;
    }
    input.forwardHeadLeanV2 = displayState_.smoothedForwardHeadV2Score();
    input.bodyLeanV2 = displayState_.smoothedBodyLeanV2Score();
    input.shoulderHunch = displayState_.smoothedShoulderRoundingScore();
    input.headTilt = displayState_.smoothedNeckAngleScore();
    input.postureStrainHistory = displayState_.postureStrainHistory();
    input.isCompactLayout = compactLayout;
    return input;
}

// Re-checking the identifier here picks up one set before this model connected to the change
// signal. An identifier that has already been handled is skipped by the comparison in
// handleRecalibrationRequest().
void LiveAnalysisPageModel::handleAppear() {
    displayState_.start(environment_.sessionService());
    environment_.sessionService().setLiveViewVisible(true);
    handleRecalibrationRequest(environment_.liveRecalibrationRequestID());
}

void LiveAnalysisPageModel::handleDisappear() { environment_.sessionService().setLiveViewVisible(false); }

void LiveAnalysisPageModel::handleRecalibrationRequest(const std::optional<QUuid>& id) {
    // Example: with A handled, a repeat of A returns here, a new B goes on, and an empty
    // identifier does nothing.
    if (!id || id == handledRecalibrationRequestID_) return;
    handledRecalibrationRequestID_ = id;
    environment_.calibrationService().cancelCalibration();
    setShowingLiveCalibration(true);
    QPointer<LiveAnalysisPageModel> self(this);
    const QUuid handled = *id;
    // The QPointer skips the clear if the model is destroyed before the main queue reaches this
    // task.
    MainQueue::async([self, handled] {
        if (self) self->clearHandledRecalibrationRequest(handled);
    });
}

void LiveAnalysisPageModel::clearHandledRecalibrationRequest(const QUuid& id) {
    if (environment_.liveRecalibrationRequestID() == id) environment_.setLiveRecalibrationRequestID(std::nullopt);
}

void LiveAnalysisPageModel::startSession() {
    setStartMessage(QString());
    // SessionServiceFailure is caught before the general std::exception handler, so a service
    // refusal gets its specific reaction.
    try {
        environment_.sessionService().startSession();
    } catch (const SessionServiceFailure& failure) {
        switch (menu::startReaction(failure.error())) {
        case menu::StartReaction::openFirstCalibration:
            environment_.setPendingSessionStartAfterCalibration(true);
            environment_.requestLiveRecalibration();
            break;
        case menu::StartReaction::showMessage: setStartMessage(menu::startFailureMessage(failure.error())); break;
        case menu::StartReaction::none: break;
        }
    } catch (const std::exception& error) {
        // Any other failure is logged with its text, and the caption shows the store-failure
        // sentence instead.
        qCWarning(lcLivePage) << "Session start failed:" << error.what();
        setStartMessage(menu::startStoreFailureMessage());
    }
}

QString LiveAnalysisPageModel::caption() const {
    // A refused start wins over the pose-model notice. An empty result hides the caption in the
    // tab view.
    if (!startMessage_.isEmpty()) return startMessage_;
    if (environment_.calibrationFlowEnvironment().poseModelMissing()) return poseModelMissingText();
    return QString();
}

void LiveAnalysisPageModel::stopSession() {
    setStartMessage(QString());
    // The summary refresh runs after the service has stopped the session.
    environment_.sessionService().stopSession();
    environment_.refreshTodaySummary();
}

// Unlike a request, this opens the sheet directly and records no identifier, so a later request
// still opens the sheet on its own.
void LiveAnalysisPageModel::recalibrate() {
    environment_.calibrationService().cancelCalibration();
    setShowingLiveCalibration(true);
}

void LiveAnalysisPageModel::openDebugLab() { environment_.showDebugWindow(); }

void LiveAnalysisPageModel::setShowingLiveCalibration(bool showing) {
    // Emits only on change, so asking to show an already open sheet produces no second signal.
    if (showing == showingLiveCalibration_) return;
    showingLiveCalibration_ = showing;
    emit showingLiveCalibrationChanged(showing);
}

void LiveAnalysisPageModel::setStartMessage(const QString& message) {
    if (message == startMessage_) return;
    startMessage_ = message;
    emit changed();
}

}  // namespace alignetta
