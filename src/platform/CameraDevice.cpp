/*
 * Turns V4L2 capture nodes, or a video or image file named in the environment, into CameraDevice
 * sources whose frames are drawn into BGRA PixelBuffers by drawFittedBGRA. LinuxCameraSystem lists
 * the /dev/videoN nodes in ascending number. For authorizationStatus it checks their access rights
 * without opening them. probe opens the nodes in order to find the first one that reports video
 * capture. defaultVideoDevice wraps that path in a V4L2 device, or wraps the source file in a file
 * device. Both device kinds split a frame into grab and retrieve, so only retrieved frames are
 * decoded and scaled.
 */
#include "platform/CameraDevice.h"

#include "platform/Log.h"
#include "platform/MjpegFrameDecoder.h"

#include <QDir>
#include <QFile>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>

ALIGNETTA_LOGGING_CATEGORY(lcCamera, "Camera")

namespace alignetta {

// The trailing return covers values outside the four enumerators, such as an integer cast to the
// enum.
const char* describe(CameraAuthorizationStatus status) {
    switch (status) {
    case CameraAuthorizationStatus::notDetermined: return "not determined";
    case CameraAuthorizationStatus::restricted: return "restricted";
    case CameraAuthorizationStatus::denied: return "denied";
    case CameraAuthorizationStatus::authorized: return "authorized";
    }
    return "unknown";
}

// Fails without touching the frame for an empty image or frame, a depth other than 8 bits, or a
// channel count other than 1, 3 or 4.
bool drawFittedBGRA(const cv::Mat& image, PixelBuffer& frame) {
    cv::Mat target = frame.mat();
    if (image.empty() || target.empty() || image.depth() != CV_8U) return false;
    int conversion = -1;  // none: already BGRA
    switch (image.channels()) {
    case 1: conversion = cv::COLOR_GRAY2BGRA; break;
    case 3: conversion = cv::COLOR_BGR2BGRA; break;
    case 4: break;
    default: return false;
    }
    // target is a view of the frame: converting or copying into a Mat of its
    // size and type fills the frame in place. That is the usual case, once
    // per camera frame, and needs no image in between.
    if (image.size() == target.size()) {
        if (conversion < 0) {
            image.copyTo(target);
        } else {
            cv::cvtColor(image, target, conversion);
        }
        return true;
    }
    // Sizes differ: the image is first made BGRA, then scaled into a centred region of the frame.
    cv::Mat bgra;
    if (conversion < 0) {
        bgra = image;
    } else {
        cv::cvtColor(image, bgra, conversion);
    }
    // Example: a 1280x720 image into a 640x640 frame gives scale min(0.5, 0.889) = 0.5, a 640x360
    // region at x 0, y (640 - 360) / 2 = 140.
    const double scale = std::min(double(target.cols) / bgra.cols, double(target.rows) / bgra.rows);
    // Clamped to at least one pixel so that a very thin image still gives a non-empty region, and
    // to the frame so that rounding never overflows it.
    const int width = std::clamp(int(std::lround(bgra.cols * scale)), 1, target.cols);
    const int height = std::clamp(int(std::lround(bgra.rows * scale)), 1, target.rows);
    // Opaque black (alpha 255) fills the bars that the fitted region leaves uncovered.
    target.setTo(cv::Scalar(0, 0, 0, 255));
    cv::Mat region = target(cv::Rect((target.cols - width) / 2, (target.rows - height) / 2, width, height));
    // Area interpolation when shrinking, linear when enlarging.
    cv::resize(bgra, region, region.size(), 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    return true;
}

namespace {

// VideoCapture on the V4L2 backend; each OpenCV exception is logged and turned into false.
class V4L2CameraDevice final : public CameraDevice {
public:
    explicit V4L2CameraDevice(QString path) : path_(std::move(path)) {}

    QString uniqueID() const override { return path_; }

    bool open(int width, int height) override {
        try {
            if (!capture_.open(path_.toStdString(), cv::CAP_V4L2)) return false;
            // The size is only a request and its result is ignored; retrieveFrame fits whatever
            // size the driver delivers into the frame.
            capture_.set(cv::CAP_PROP_FRAME_WIDTH, width);
            capture_.set(cv::CAP_PROP_FRAME_HEIGHT, height);
            return true;
        } catch (const cv::Exception& error) {
            qCWarning(lcCamera) << "cannot open" << path_ << error.what();
            return false;
        }
    }

    bool grabFrame() override {
        try {
            return capture_.grab();
        } catch (const cv::Exception& error) {
            qCWarning(lcCamera) << "cannot read" << path_ << error.what();
            return false;
        }
    }

    // The camera's own format (MJPEG or YUYV) is decoded only here.
    bool retrieveFrame(PixelBuffer& frame) override {
        try {
            // image_ is a member so that retrieve can reuse its allocation from frame to frame.
            if (!capture_.retrieve(image_) || image_.empty()) return false;
        } catch (const cv::Exception& error) {
            qCWarning(lcCamera) << "cannot decode a frame of" << path_ << error.what();
            return false;
        }
        return drawFittedBGRA(image_, frame);
    }

    void close() override { capture_.release(); }

private:
    QString path_;
    cv::VideoCapture capture_;
    cv::Mat image_;
};

// Either a still image, drawn once into still_ at open, or a video read through FFmpeg and looped.
// A non-null still_ selects the still path in grabFrame and retrieveFrame.
class FileCameraDevice final : public CameraDevice {
public:
    explicit FileCameraDevice(QString path) : path_(std::move(path)) {}

    QString uniqueID() const override { return path_; }

    bool open(int width, int height) override {
        // Closing first drops a previous video, decoder or still, so open can be called again.
        close();
        const std::string path = path_.toStdString();
        // 33 ms, about 30 frames a second, stays for stills and for videos whose rate is unknown
        // or out of range.
        interval_ = std::chrono::milliseconds(33);
        try {
            // A file OpenCV can read as an image is taken as a still; anything else is tried as a
            // video.
            if (cv::haveImageReader(path)) {
                const cv::Mat image = cv::imread(path, cv::IMREAD_COLOR);
                if (image.empty()) return false;
                // The still is made at the opened size once, so each later retrieve only copies
                // it.
                still_ = PixelBuffer::create(width, height);
                return drawFittedBGRA(image, still_);
            }
            if (!openVideo()) return false;
            // A file that opens but yields no frame is no source.
            if (!capture_.grab() || !decodeGrabbed()) {
                close();
                return false;
            }
            // Example: 25 fps gives lround(1000 / 25) = 40 ms; NaN, 0.5 or 300 fps keep 33 ms.
            const double fps = capture_.get(cv::CAP_PROP_FPS);
            if (std::isfinite(fps) && fps >= 1 && fps <= 240) {
                interval_ = std::chrono::milliseconds(std::lround(1000.0 / fps));
            }
            // Start over, so that the run begins with the first frame.
            return openVideo();
        } catch (const cv::Exception& error) {
            qCWarning(lcCamera) << "cannot open" << path_ << error.what();
            close();
            return false;
        }
    }

    bool grabFrame() override {
        // A removed file fails the grab like an unplugged camera, ending the capture run.
        if (!sourceStillExists()) return false;
        // A still has nothing to grab; every grab succeeds while the file exists.
        if (!still_.isNull()) return true;
        try {
            if (capture_.grab()) return true;
            // End of the video: start over (reopening it only when it cannot
            // go back, as opening costs more than a few frames).
            capture_.set(cv::CAP_PROP_POS_FRAMES, 0);
            if (capture_.grab()) return true;
            // Seeking had no effect: reopening puts the video back at its first frame.
            return openVideo() && capture_.grab();
        } catch (const cv::Exception& error) {
            qCWarning(lcCamera) << "cannot read" << path_ << error.what();
            return false;
        }
    }

    bool retrieveFrame(PixelBuffer& frame) override {
        if (!still_.isNull()) {
            cv::Mat target = frame.mat();
            // A frame of another size than the opened one gets the still refitted into it.
            if (target.size() != still_.mat().size()) return drawFittedBGRA(still_.mat(), frame);
            still_.mat().copyTo(target);
            return true;
        }
        try {
            if (!decodeGrabbed()) return false;
        } catch (const cv::Exception& error) {
            qCWarning(lcCamera) << "cannot decode a frame of" << path_ << error.what();
            return false;
        }
        return drawFittedBGRA(image_, frame);
    }

    void close() override {
        capture_.release();
        mjpeg_.reset();
        // An empty still_ is null, which switches grab and retrieve back to the video path.
        still_ = {};
    }

    std::chrono::milliseconds frameInterval() const override { return interval_; }

private:
    // Opens (or reopens, to loop) the video at its first frame. MJPEG, what
    // webcams send, is read as packets and only the retrieved ones are
    // decoded; other codecs depend on earlier frames and are decoded as
    // they are grabbed.
    bool openVideo() {
        capture_.release();
        mjpeg_.reset();
        if (!capture_.open(path_.toStdString(), cv::CAP_FFMPEG)) return false;
        const int fourcc = static_cast<int>(capture_.get(cv::CAP_PROP_FOURCC));
        if (fourcc == cv::VideoWriter::fourcc('M', 'J', 'P', 'G')) {
            auto decoder = std::make_unique<MjpegFrameDecoder>();
            // CAP_PROP_FORMAT -1 asks the FFmpeg backend for undecoded packets. The decoder is
            // kept only when it is available and the backend accepted that; otherwise OpenCV
            // decodes frames as usual.
            if (decoder->isAvailable() && capture_.set(cv::CAP_PROP_FORMAT, -1)) mjpeg_ = std::move(decoder);
        }
        return true;
    }

    // The grabbed frame into image_ (BGR).
    bool decodeGrabbed() {
        if (!mjpeg_) return capture_.retrieve(image_) && !image_.empty();
        // Here retrieve yields the compressed packet, and mjpeg_ decodes it into image_.
        return capture_.retrieve(packet_) && mjpeg_->decode(packet_, image_);
    }

    // A removed file ends the source like an unplugged camera (the open
    // handle would otherwise go on looping). Looked at once a second.
    bool sourceStillExists() {
        const auto now = std::chrono::steady_clock::now();
        // Between checks the file is assumed present, so a removal is noticed up to a second late.
        if (now < nextExistenceCheck_) return true;
        nextExistenceCheck_ = now + std::chrono::seconds(1);
        return ::access(QFile::encodeName(path_).constData(), F_OK) == 0;
    }

    QString path_;
    // The zero time point makes the first call check at once.
    std::chrono::steady_clock::time_point nextExistenceCheck_{};
    cv::VideoCapture capture_;
    std::unique_ptr<MjpegFrameDecoder> mjpeg_;  // set while packets are read undecoded
    cv::Mat packet_;
    cv::Mat image_;
    PixelBuffer still_;
    std::chrono::milliseconds interval_{33};
};

}  // namespace

std::shared_ptr<CameraDevice> makeV4L2CameraDevice(const QString& devicePath) {
    return std::make_shared<V4L2CameraDevice>(devicePath);
}

std::shared_ptr<CameraDevice> makeFileCameraDevice(const QString& path) {
    return std::make_shared<FileCameraDevice>(path);
}

// Built once, on first use, from the trimmed ALIGNETTA_CAMERA_SOURCE; later changes to the
// variable have no effect. An empty value gives a system backed by the V4L2 nodes.
std::shared_ptr<CameraSystem> CameraSystem::shared() {
    static const std::shared_ptr<CameraSystem> instance = [] {
        const QString source = qEnvironmentVariable(cameraSourceEnvironmentVariable).trimmed();
        if (!source.isEmpty()) qCInfo(lcCamera) << "camera source file:" << source;
        return std::make_shared<LinuxCameraSystem>(source);
    }();
    return instance;
}

LinuxCameraSystem::LinuxCameraSystem(QString sourceFile, QString deviceDirectory)
    : sourceFile_(std::move(sourceFile)), deviceDirectory_(std::move(deviceDirectory)) {}

// Example: ENOENT or EBUSY gives no value, as they say nothing about this user's rights.
std::optional<CameraAuthorizationStatus> LinuxCameraSystem::statusForOpenError(int error) {
    switch (error) {
    case 0: return CameraAuthorizationStatus::authorized;
    case EACCES:
    case EPERM: return CameraAuthorizationStatus::denied;
    default: return std::nullopt;
    }
}

// For a source file, the open only learns the errno. Denied sets the status; other failures, such
// as a missing file, leave the path empty with the status authorized.
LinuxCameraSystem::Probe LinuxCameraSystem::probe() const {
    Probe result;
    if (!sourceFile_.isEmpty()) {
        const QByteArray path = QFile::encodeName(sourceFile_);
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        const int error = fd < 0 ? errno : 0;
        if (fd >= 0) ::close(fd);
        if (statusForOpenError(error) == CameraAuthorizationStatus::denied) {
            result.status = CameraAuthorizationStatus::denied;
        } else if (error == 0) {
            result.capturePath = sourceFile_;
        }
        return result;
    }

    // The first capture node is the camera.
    for (const auto& [number, nodePath] : videoNodes()) {
        const QByteArray path = QFile::encodeName(nodePath);
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // The first node this user may not open ends the probe as denied with no path; other
            // open errors skip to the next node.
            if (statusForOpenError(errno) == CameraAuthorizationStatus::denied) {
                result.status = CameraAuthorizationStatus::denied;
                return result;
            }
            continue;
        }
        v4l2_capability capability{};
        bool isCapture = false;
        if (::ioctl(fd, VIDIOC_QUERYCAP, &capability) == 0) {
            // When V4L2_CAP_DEVICE_CAPS is set, device_caps describes this node rather than the
            // whole device. A metadata node of a capture device is then not taken for the camera.
            const auto caps = (capability.capabilities & V4L2_CAP_DEVICE_CAPS) ? capability.device_caps
                                                                                : capability.capabilities;
            // Single- or multi-planar capture both count.
            isCapture = caps & (V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_VIDEO_CAPTURE_MPLANE);
        }
        ::close(fd);
        if (isCapture) {
            result.capturePath = nodePath;
            return result;
        }
    }
    return result;
}

std::map<int, QString> LinuxCameraSystem::videoNodes() const {
    std::map<int, QString> nodes;
    const QDir directory(deviceDirectory_);
    for (const QString& name : directory.entryList({QStringLiteral("video*")}, QDir::System | QDir::Files)) {
        bool ok = false;
        // mid(5) drops "video": "video3" gives 3, while "video" or "videoX" fail toInt and are
        // skipped.
        const int number = name.mid(5).toInt(&ok);
        if (ok && number >= 0) nodes.emplace(number, directory.filePath(name));
    }
    return nodes;
}

CameraAuthorizationStatus LinuxCameraSystem::authorizationStatus() const {
    // Only the nodes' rights for this user are looked at, never opened:
    // opening a camera can switch on its light or stall on a slow driver.
    const auto statusOf = [](const QString& path, int mode) {
        // AT_EACCESS checks with the effective user and group IDs. Success means authorized,
        // EACCES or EPERM denied, anything else (e.g. ENOENT) no answer.
        if (::faccessat(AT_FDCWD, QFile::encodeName(path).constData(), mode, AT_EACCESS) == 0)
            return std::optional(CameraAuthorizationStatus::authorized);
        if (statusForOpenError(errno) == CameraAuthorizationStatus::denied)
            return std::optional(CameraAuthorizationStatus::denied);
        return std::optional<CameraAuthorizationStatus>();
    };
    // A missing source file reads as authorized; defaultVideoDevice then finds no device.
    if (!sourceFile_.isEmpty()) return statusOf(sourceFile_, R_OK).value_or(CameraAuthorizationStatus::authorized);
    for (const auto& [number, nodePath] : videoNodes()) {
        // The first node with a definite answer decides; nodes with no answer are passed over.
        if (const auto status = statusOf(nodePath, R_OK | W_OK)) return *status;
    }
    return CameraAuthorizationStatus::authorized;
}

void LinuxCameraSystem::requestAccess(std::function<void(bool granted)> answer) {
    // Answers synchronously on the caller's thread; a null answer is ignored.
    if (answer) answer(authorizationStatus() == CameraAuthorizationStatus::authorized);
}

std::shared_ptr<CameraDevice> LinuxCameraSystem::defaultVideoDevice() {
    const Probe found = probe();
    // No path: access was denied, the file could not be opened, or no node reports capture.
    if (found.capturePath.isEmpty()) return nullptr;
    if (!sourceFile_.isEmpty()) return makeFileCameraDevice(found.capturePath);
    return makeV4L2CameraDevice(found.capturePath);
}

}  // namespace alignetta
