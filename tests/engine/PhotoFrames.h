#pragma once

// Real photos shipped with python3-imageio as camera frames.
#include "platform/PixelBuffer.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <string>

namespace alignetta::test {

inline const std::string kImagesDirectory = ALIGNETTA_IMAGEIO_IMAGES;

// The photo as a BGRA frame of the given size (its own by default), centred
// on black; a null frame when the photo is missing.
inline PixelBuffer photoFrame(const std::string& name, int width = 0, int height = 0, std::size_t bytesPerRow = 0) {
    const cv::Mat bgr = cv::imread(kImagesDirectory + "/" + name, cv::IMREAD_COLOR);
    if (bgr.empty()) return {};
    if (width == 0) width = bgr.cols;
    if (height == 0) height = bgr.rows;
    PixelBuffer frame = PixelBuffer::create(width, height, bytesPerRow);
    cv::Mat target = frame.mat();
    target.setTo(cv::Scalar(0, 0, 0, 255));
    cv::Mat region = target(cv::Rect((width - bgr.cols) / 2, (height - bgr.rows) / 2, bgr.cols, bgr.rows));
    cv::cvtColor(bgr, region, cv::COLOR_BGR2BGRA);
    return frame;
}

}  // namespace alignetta::test
