#pragma once

#include <opencv2/core/mat.hpp>

#include <memory>

namespace alignetta {

// Decodes single MJPEG packets (one JPEG picture each) into BGR images with
// FFmpeg's own decoder and the same colour conversion as OpenCV's FFmpeg
// reader, so that a picture decoded here has the very pixels that
// VideoCapture::read gives for it. Lets a video source read every packet but
// decode only the ones that are used. One thread at a time.
class MjpegFrameDecoder {
public:
    MjpegFrameDecoder();
    ~MjpegFrameDecoder();
    MjpegFrameDecoder(const MjpegFrameDecoder&) = delete;
    MjpegFrameDecoder& operator=(const MjpegFrameDecoder&) = delete;

    // False when this build's FFmpeg has no MJPEG decoder.
    bool isAvailable() const;
    // Decodes one packet (a 1 x N byte matrix) into `image` (CV_8UC3, BGR).
    // False for an empty or broken packet.
    bool decode(const cv::Mat& packet, cv::Mat& image);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace alignetta
