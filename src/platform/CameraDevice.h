#pragma once

#include "platform/PixelBuffer.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <map>
#include <optional>

namespace alignetta {

// Whether the app may use the camera. Linux has no camera prompt; the system
// layer below maps what the device nodes allow onto these four values.
enum class CameraAuthorizationStatus { notDetermined, restricted, denied, authorized };

const char* describe(CameraAuthorizationStatus status);

// The environment variable that replaces the camera with a video file or a
// still image (delivered at a camera's pace, looping).
inline constexpr const char* cameraSourceEnvironmentVariable = "ALIGNETTA_CAMERA_SOURCE";

// One source of frames. A capture session calls open, grabFrame,
// retrieveFrame and close from its capture thread only.
//
// Taking a frame is two steps so that frames nobody uses cost next to
// nothing: grabFrame takes the next frame off the source (a camera must be
// drained or it lags), retrieveFrame decodes and converts the grabbed one.
class CameraDevice {
public:
    virtual ~CameraDevice() = default;

    // The device node or file path, for logs.
    virtual QString uniqueID() const = 0;
    // Prepares frames of width x height. False when the source cannot be used.
    virtual bool open(int width, int height) = 0;
    // Takes the next frame off the source without decoding it. A live camera
    // blocks until its next frame; file sources return at once and ask to be
    // paced by frameInterval(). False when the source failed.
    virtual bool grabFrame() = 0;
    // Writes the frame grabbed last into `frame` (BGRA of the opened size).
    // False when it cannot be decoded.
    virtual bool retrieveFrame(PixelBuffer& frame) = 0;
    // Both steps at once.
    bool readFrame(PixelBuffer& frame) { return grabFrame() && retrieveFrame(frame); }
    virtual void close() = 0;
    // How long to wait between frames; zero for sources that pace themselves.
    virtual std::chrono::milliseconds frameInterval() const { return std::chrono::milliseconds(0); }
};

// Draws `image` (1, 3 or 4 channels, 8-bit) into the BGRA frame, scaled to fit
// without distortion and centred on black. An empty image fails.
bool drawFittedBGRA(const cv::Mat& image, PixelBuffer& frame);

// A V4L2 camera (e.g. "/dev/video0") through OpenCV's VideoCapture.
std::shared_ptr<CameraDevice> makeV4L2CameraDevice(const QString& devicePath);
// A video file or a still image, looping; paced at the video's frame rate
// (30 per second for a still image or an unknown rate).
std::shared_ptr<CameraDevice> makeFileCameraDevice(const QString& path);

// The machine's cameras and the right to use them.
class CameraSystem {
public:
    virtual ~CameraSystem() = default;

    virtual CameraAuthorizationStatus authorizationStatus() const = 0;
    // Asks for access; `answer` receives whether it was granted, on whatever
    // thread the system answers (possibly the caller's, before returning).
    virtual void requestAccess(std::function<void(bool granted)> answer) = 0;
    // The front camera: the first video capture device. None when there is
    // no camera (or the chosen file does not exist).
    virtual std::shared_ptr<CameraDevice> defaultVideoDevice() = 0;

    // The system layer of this machine: the file named by
    // ALIGNETTA_CAMERA_SOURCE when that is set and not empty, else V4L2.
    static std::shared_ptr<CameraSystem> shared();
};

// Linux: cameras are the V4L2 capture nodes /dev/videoN, the first (lowest N)
// being the front camera. There is no prompt, so the status is never
// notDetermined or restricted. It is read from the first node's access
// rights for this user, without opening any device:
//   - a node this user may read and write (a source file: read): authorized;
//   - a node (or source file) that exists but this user may not use: denied;
//   - no node at all, or a source file that does not exist: authorized, and
//     starting the camera then fails as unavailable.
// requestAccess answers at once with whether the status is authorized.
class LinuxCameraSystem final : public CameraSystem {
public:
    // sourceFile: a video or image to use instead of a camera (empty: none).
    // deviceDirectory: where the video nodes live.
    explicit LinuxCameraSystem(QString sourceFile = {}, QString deviceDirectory = QStringLiteral("/dev"));

    CameraAuthorizationStatus authorizationStatus() const override;
    void requestAccess(std::function<void(bool granted)> answer) override;
    std::shared_ptr<CameraDevice> defaultVideoDevice() override;

    const QString& sourceFile() const { return sourceFile_; }

    // The status that an errno from opening a device node (0: it opened)
    // stands for; no value for errors that say nothing about rights.
    static std::optional<CameraAuthorizationStatus> statusForOpenError(int error);

private:
    struct Probe {
        CameraAuthorizationStatus status = CameraAuthorizationStatus::authorized;
        QString capturePath;  // the first capture node, when one opened
    };
    Probe probe() const;
    // The video nodes of the device folder by number.
    std::map<int, QString> videoNodes() const;

    QString sourceFile_;
    QString deviceDirectory_;
};

}  // namespace alignetta
