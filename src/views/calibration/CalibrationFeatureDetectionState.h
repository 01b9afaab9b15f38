#pragma once

#include "engine/CameraService.h"
#include "engine/PoseDetector.h"
#include "model/TrackedJoint.h"
#include "platform/Cancellable.h"
#include "platform/Scheduler.h"

#include <QObject>

#include <chrono>
#include <memory>
#include <vector>

namespace alignetta {

// The capture screen's own pose detection, so that the status line can tell
// the user which head and shoulder features are seen while the calibration
// service captures. Frames from the camera are throttled to the latest one
// per 200 ms on a serial detection queue, run through MoveNet Thunder
// (whatever backend the settings name) and each result replaces `landmarks`
// on the main thread; nothing is merged with earlier frames.
//
// start() and stop() run on the main thread. start() subscribes once, however
// often it is called; stop() ends the subscription and empties the landmarks.
// A detection already running when stop() is called may still publish one
// last result. The subscription holds the object weakly; destroying the
// object ends it.
class CalibrationFeatureDetectionState final : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds throttleInterval{200};
    static constexpr const char* detectionQueueLabel = "Alignetta.CalibrationFeatureDetection";

    struct Dependencies {
        // Default: a MoveNet Thunder detector, loaded now.
        std::shared_ptr<PoseDetector> detector;
        // Where frames are detected, one at a time; default: a serial queue
        // labelled detectionQueueLabel.
        std::shared_ptr<Scheduler> detectionScheduler;
        // Where results are published; default: the main queue.
        std::shared_ptr<Scheduler> mainScheduler;
    };

    explicit CalibrationFeatureDetectionState(Dependencies dependencies = {}, QObject* parent = nullptr);
    ~CalibrationFeatureDetectionState() override;

    const std::vector<TrackedJoint>& landmarks() const { return landmarks_; }
    bool isRunning() const { return subscription_.isActive(); }
    // The detector every frame goes to (MoveNet Thunder unless a test gave one).
    const PoseDetector& detector() const;

    void start(const CameraServiceProtocol& camera);
    void stop();

signals:
    void landmarksChanged();

private:
    struct Core;

    void publish(std::vector<TrackedJoint> landmarks);

    std::shared_ptr<Core> core_;
    std::shared_ptr<Scheduler> detectionScheduler_;
    std::vector<TrackedJoint> landmarks_;
    Cancellable subscription_;
};

}  // namespace alignetta
