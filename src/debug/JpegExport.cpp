/*
 * Shrinks a camera frame so its long side fits the export limit, then encodes it as JPEG bytes
 * with OpenCV. Each failure, from a missing buffer to a failed encode, is thrown as a specific
 * DebugLabError.
 */
#include "debug/JpegExport.h"

#include "debug/DebugLabError.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace alignetta::jpegexport {

QSize scaledSize(int width, int height) {
    const int longSide = std::max(width, height);
    // Frames within the limit keep their size, and larger ones scale both sides by one factor. At
    // a scale of 0.5, a width of 1921 gives 960.5, which rounds to 961.
    const double scale = longSide <= maximumLongSide ? 1.0 : double(maximumLongSide) / double(longSide);
    // std::lround rounds halves away from zero.
    return {int(std::lround(width * scale)), int(std::lround(height * scale))};
}

QByteArray encode(const PixelBuffer& frame) {
    if (frame.data() == nullptr) throw DebugLabError::image(DebugLabError::noBaseAddress);
    // The frame is read as four-byte BGRA pixels, so each row needs at least width × 4 bytes.
    if (frame.width() < 1 || frame.height() < 1 || frame.bytesPerRow() < std::size_t(frame.width()) * 4)
        throw DebugLabError::image(DebugLabError::cannotCreateImage);

    const QSize target = scaledSize(frame.width(), frame.height());
    // Scaling can take a very thin side to zero, since 0.4 rounds to 0, and no image has a zero
    // side.
    if (target.width() < 1 || target.height() < 1) throw DebugLabError::image(DebugLabError::cannotCreateScaledContext);

    cv::Mat scaled;
    try {
        cv::Mat bgr;
        // Drops the alpha channel. An unchanged size reuses the converted image, and a smaller one
        // is resized by area averaging.
        cv::cvtColor(frame.mat(), bgr, cv::COLOR_BGRA2BGR);
        if (target.width() == frame.width() && target.height() == frame.height()) {
            scaled = bgr;
        } else {
            cv::resize(bgr, scaled, cv::Size(target.width(), target.height()), 0, 0, cv::INTER_AREA);
        }
    } catch (const cv::Exception&) {
        throw DebugLabError::image(DebugLabError::cannotCreateScaledImage);
    }

    std::vector<uchar> bytes;
    try {
        // Both a false return from the encoder and an OpenCV exception are reported as
        // cannotEncodeJpeg.
        if (!cv::imencode(".jpg", scaled, bytes, {cv::IMWRITE_JPEG_QUALITY, quality}))
            throw DebugLabError::image(DebugLabError::cannotEncodeJpeg);
    } catch (const cv::Exception&) {
        throw DebugLabError::image(DebugLabError::cannotEncodeJpeg);
    }
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

}  // namespace alignetta::jpegexport
