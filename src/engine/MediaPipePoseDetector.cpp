/*
 * Turns each frame into a JPEG file in the work directory, passes its path to a MediaPipe helper
 * process through PythonMediaPipeBridge, and converts the decoded answer into joints. ensureBridge
 * creates the bridge on first use, and detect holds requestLock_ from frame writing to answer, so
 * only one frame is ever in flight. Errors while writing the frame reach the caller. Errors in the
 * exchange are logged, drop the bridge so the next detect starts a new helper, and give an empty
 * list. Landmarks of unknown kind or below minimumConfidence are dropped.
 */
#include "engine/MediaPipePoseDetector.h"

#include "platform/Log.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <stdexcept>

namespace alignetta {

ALIGNETTA_LOGGING_CATEGORY(lcMediaPipe, "MediaPipe");

namespace {

// Timeouts keep their Settings defaults; only the checkout root and the private work directory are
// filled in.
PythonMediaPipeBridge::Settings defaultSettings() {
    PythonMediaPipeBridge::Settings settings;
    settings.repoRoot = MediaPipePoseDetector::sourceTreeRoot();
    settings.workDirectory = paths::privateTemporaryDirectory();
    return settings;
}

}  // namespace

MediaPipePoseDetector::MediaPipePoseDetector() : MediaPipePoseDetector(defaultSettings()) {}

// isAvailable_ reads settings_, not the moved-from parameter, which works because settings_ is
// declared before isAvailable_. It is computed once, from the files alone, and never changes when
// the helper later fails to start.
MediaPipePoseDetector::MediaPipePoseDetector(PythonMediaPipeBridge::Settings settings)
    : settings_(std::move(settings)), isAvailable_(bridgeFilesAvailable(settings_.repoRoot)) {
    qCInfo(lcMediaPipe).noquote() << "MediaPipePoseDetector init isAvailable=" + QString(isAvailable_ ? "true" : "false");
}

MediaPipePoseDetector::~MediaPipePoseDetector() = default;

QString MediaPipePoseDetector::sourceTreeRoot() {
    // Set by the build, since a cached compile may not carry this file's
    // absolute path in __FILE__.
    return QDir(QStringLiteral(ALIGNETTA_SOURCE_ROOT)).absolutePath();
}

bool MediaPipePoseDetector::bridgeFilesAvailable(const QString& repoRoot) {
    return PythonMediaPipeBridge::filesAvailable(repoRoot);
}

// A bridge whose process has exited is thrown away and replaced. A failed make leaves bridge_
// null, so every later call tries again and each failure is logged.
PythonMediaPipeBridge* MediaPipePoseDetector::ensureBridge() {
    if (bridge_ && bridge_->isRunning()) return bridge_.get();
    if (bridge_) {
        qCCritical(lcMediaPipe) << "MediaPipe bridge process was not running; recreating";
        bridge_.reset();
    }
    bridge_ = PythonMediaPipeBridge::make(settings_);
    if (bridge_)
        qCInfo(lcMediaPipe) << "MediaPipe bridge created successfully";
    else
        qCCritical(lcMediaPipe) << "MediaPipe bridge creation failed";
    return bridge_.get();
}

// The frame must be BGRA, since it goes through COLOR_BGRA2BGR. A null frame or a failed
// conversion gives frameRenderFailed. An encoder that returns false or throws gives
// jpegEncodingFailed.
void MediaPipePoseDetector::writeFrame(const PixelBuffer& frame, const QString& path) {
    if (frame.isNull()) throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::frameRenderFailed);
    cv::Mat bgr;
    std::vector<uchar> jpeg;
    try {
        cv::cvtColor(frame.mat(), bgr, cv::COLOR_BGRA2BGR);
    } catch (const cv::Exception&) {
        throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::frameRenderFailed);
    }
    try {
        if (!cv::imencode(".jpg", bgr, jpeg, {cv::IMWRITE_JPEG_QUALITY, 85}))
            throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::jpegEncodingFailed);
    } catch (const cv::Exception&) {
        throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::jpegEncodingFailed);
    }
    // Written aside and moved into place, so the helper never reads half a frame.
    QSaveFile file(path);
    // An empty work directory fails before any open is tried. A short write or a failed commit
    // also throws, and an uncommitted QSaveFile leaves the old file in place.
    if (settings_.workDirectory.isEmpty() || !file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(jpeg.data()), qint64(jpeg.size())) != qint64(jpeg.size()) ||
        !file.commit())
        throw std::runtime_error("Could not write the MediaPipe frame file " + path.toStdString() + ": " +
                                 file.errorString().toStdString());
}

std::vector<TrackedJoint> MediaPipePoseDetector::detect(const PixelBuffer& frame) {
    // The lock also covers the frame write, because every request reuses the one frame path and a
    // second caller would overwrite the frame the helper is reading.
    std::lock_guard lock(requestLock_);
    PythonMediaPipeBridge* bridge = ensureBridge();
    if (!bridge) {
        qCCritical(lcMediaPipe) << "MediaPipe bridge unavailable; returning no landmarks";
        return {};
    }
    // This sits outside the try, so frame errors propagate to the caller and the running bridge is
    // kept.
    writeFrame(frame, bridge->framePath());

    BridgeResponse response;
    try {
        // The helper may have exited since ensureBridge checked it, and writing to a dead process
        // would only fail later.
        if (!bridge->isRunning()) throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::notRunning);
        bridge->send(bridge->framePath());
        response = bridge->readResponse();
        if (response.error) throw MediaPipePoseDetectorError(MediaPipePoseDetectorError::helperError, *response.error);
    } catch (const MediaPipePoseDetectorError& error) {
        qCCritical(lcMediaPipe).noquote() << "MediaPipe bridge detect failed: " + error.description();
        // The helper's state is unknown after a timeout, a bad line or its own error, so the next
        // detect builds a fresh bridge with a new handshake.
        bridge_.reset();
        return {};
    }

    // A well-formed answer without landmarks keeps the bridge, because the helper is still
    // following the protocol.
    if (!response.landmarks) {
        qCCritical(lcMediaPipe) << "MediaPipe bridge response missing landmarks";
        return {};
    }
    qCInfo(lcMediaPipe).noquote() << QStringLiteral("MediaPipe bridge returned %1 landmarks").arg(response.landmarks->size());
    std::vector<TrackedJoint> joints;
    for (const BridgeLandmark& landmark : *response.landmarks) {
        const auto kind = TrackedJoint::kindFromRawValue(landmark.kind.toStdString());
        // Written as a negated >= so that NaN fails the test. A confidence of 0.05 is dropped, and
        // 0.1 is kept.
        if (!kind || !(landmark.confidence >= minimumConfidence)) continue;  // a NaN confidence is skipped too
        joints.push_back({*kind, landmark.x, landmark.y, landmark.z, landmark.confidence});
    }
    return joints;
}

}  // namespace alignetta
