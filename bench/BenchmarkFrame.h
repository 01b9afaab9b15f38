#pragma once

// The camera frame the pose benchmarks run on.
#include "platform/PixelBuffer.h"

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace alignetta::bench {

// The astronaut photo of python3-imageio in a 640 x 480 camera frame when it
// is installed (a person in view), else noise.
inline PixelBuffer astronautFrame() {
    PixelBuffer frame = PixelBuffer::create(640, 480);
    cv::Mat pixels = frame.mat();
    const cv::Mat photo =
        cv::imread("/usr/lib/python3/dist-packages/imageio/resources/images/astronaut.png", cv::IMREAD_COLOR);
    if (photo.empty()) {
        cv::RNG rng(7);
        rng.fill(pixels, cv::RNG::UNIFORM, 0, 256);
        return frame;
    }
    cv::Mat scaled;
    cv::resize(photo, scaled, cv::Size(480, 480), 0, 0, cv::INTER_AREA);
    pixels.setTo(cv::Scalar(0, 0, 0, 255));
    cv::cvtColor(scaled, pixels(cv::Rect(80, 0, 480, 480)), cv::COLOR_BGR2BGRA);
    return frame;
}

}  // namespace alignetta::bench
