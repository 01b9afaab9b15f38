#pragma once

#include "engine/MediaPipeBridge.h"
#include "engine/PoseDetector.h"

#include <QString>

#include <memory>
#include <mutex>

namespace alignetta {

// A pose detector that hands each frame, as a JPEG file, to a long-lived
// MediaPipe helper process in a developer checkout and reads the joints back.
// Calls are strictly one at a time; a failed exchange drops the helper and
// the next frame starts a new one.
class MediaPipePoseDetector : public PoseDetector {
public:
    // The checkout this file was built from.
    MediaPipePoseDetector();
    explicit MediaPipePoseDetector(PythonMediaPipeBridge::Settings settings);
    ~MediaPipePoseDetector() override;

    // The checkout holding this source file: its path less three components.
    static QString sourceTreeRoot();
    // Whether the helper script exists and the interpreter is executable.
    static bool bridgeFilesAvailable(const QString& repoRoot);

    bool isAvailable() const override { return isAvailable_; }
    // Throws MediaPipePoseDetectorError (codes 1, 2) or std::runtime_error
    // (writing the frame file); every failure of the exchange is logged and
    // gives an empty list.
    std::vector<TrackedJoint> detect(const PixelBuffer& frame) override;

    // Landmarks kept: at least this confidence and a known kind.
    static constexpr double minimumConfidence = 0.1;

private:
    PythonMediaPipeBridge* ensureBridge();
    void writeFrame(const PixelBuffer& frame, const QString& path);

    std::mutex requestLock_;
    std::unique_ptr<PythonMediaPipeBridge> bridge_;
    PythonMediaPipeBridge::Settings settings_;
    bool isAvailable_ = false;
};

}  // namespace alignetta
