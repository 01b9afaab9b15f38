/*
 * Runs the capture screen's pose detection off the main thread. A shared Core holds the detector,
 * the main scheduler and a back pointer to the owning object. The frame callback holds Core only
 * weakly: it detects on the detection scheduler and posts the joints to the main scheduler, where
 * publish replaces the landmarks and emits landmarksChanged. The destructor cancels the
 * subscription and clears the back pointer, so a result posted earlier and run later does nothing.
 * stop cancels the subscription and publishes an empty list.
 */
#include "views/calibration/CalibrationFeatureDetectionState.h"

#include "engine/MoveNetDetector.h"
#include "platform/DispatchQueue.h"
#include "platform/MainQueue.h"

namespace alignetta {

// What queued work reaches: the detector (used only on the detection queue)
// and the owner, which is cleared on the main thread when it goes away.
struct CalibrationFeatureDetectionState::Core {
    std::shared_ptr<PoseDetector> detector;
    std::shared_ptr<Scheduler> mainScheduler;
    CalibrationFeatureDetectionState* owner = nullptr;  // main thread only
};

CalibrationFeatureDetectionState::CalibrationFeatureDetectionState(Dependencies dependencies, QObject* parent)
    : QObject(parent), core_(std::make_shared<Core>()) {
    // Each dependency left empty is replaced by its default: the MoveNet Thunder detector, the
    // main queue scheduler and a new serial queue.
    core_->detector = dependencies.detector ? std::move(dependencies.detector)
                                            : std::make_shared<MoveNetThunderDetector>();
    core_->mainScheduler = dependencies.mainScheduler ? std::move(dependencies.mainScheduler) : MainQueue::scheduler();
    core_->owner = this;
    detectionScheduler_ = dependencies.detectionScheduler
                              ? std::move(dependencies.detectionScheduler)
                              : std::make_shared<DispatchQueue>(QString::fromLatin1(detectionQueueLabel));
}

CalibrationFeatureDetectionState::~CalibrationFeatureDetectionState() {
    // Cancelling stops new frames. Clearing owner makes any publish still queued on the main
    // scheduler skip the destroyed object.
    subscription_.cancel();
    core_->owner = nullptr;
}

void CalibrationFeatureDetectionState::start(const CameraServiceProtocol& camera) {
    // A repeated start while subscribed is ignored, so one subscription and one detection queue
    // stay in use.
    if (subscription_.isActive()) return;
    std::weak_ptr<Core> weakCore = core_;
    subscription_ = camera.framesAtCadence(throttleInterval, detectionScheduler_)
                        .subscribe([weakCore](const PixelBuffer& frame) {
                            // Once the object and every pending publish have released Core, the
                            // lock fails and the frame is dropped.
                            const std::shared_ptr<Core> core = weakCore.lock();
                            if (!core) return;
                            std::vector<TrackedJoint> joints;
                            try {
                                joints = core->detector->detect(frame);
                            } catch (...) {
                                // A failed detection publishes an empty list, which clears the
                                // previous landmarks instead of keeping them.
                                joints.clear();  // a frame the detector could not take shows nothing
                            }
                            // The zero-delay post moves the result to the main scheduler. The
                            // closure holds Core strongly, so owner can still be read there; the
                            // destructor's null turns a late result into a no-op.
                            core->mainScheduler->schedule(std::chrono::milliseconds(0),
                                                          [core, joints = std::move(joints)]() mutable {
                                                              if (core->owner) core->owner->publish(std::move(joints));
                                                          });
                        });
}

const PoseDetector& CalibrationFeatureDetectionState::detector() const { return *core_->detector; }

void CalibrationFeatureDetectionState::stop() {
    subscription_.cancel();
    // Publishing an empty list emits landmarksChanged even when the landmarks were already empty.
    publish({});
}

void CalibrationFeatureDetectionState::publish(std::vector<TrackedJoint> landmarks) {
    landmarks_ = std::move(landmarks);
    emit landmarksChanged();
}

}  // namespace alignetta
