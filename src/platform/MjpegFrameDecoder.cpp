/*
 * Wraps one FFmpeg MJPEG decoding context and a swscale converter. The constructor opens the
 * decoder; decode feeds one packet, receives one frame and converts it into a BGR cv::Mat. Without
 * FFmpeg the class builds as a decoder that is never available.
 */
#include "platform/MjpegFrameDecoder.h"

#if ALIGNETTA_HAS_FFMPEG
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}
#endif

namespace alignetta {

#if ALIGNETTA_HAS_FFMPEG

struct MjpegFrameDecoder::State {
    AVCodecContext* context = nullptr;
    AVFrame* picture = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* conversion = nullptr;

    // Each free call accepts null, so a state left half built by the constructor is released too.
    ~State() {
        sws_freeContext(conversion);
        av_packet_free(&packet);
        av_frame_free(&picture);
        avcodec_free_context(&context);
    }
};

MjpegFrameDecoder::MjpegFrameDecoder() : state_(std::make_unique<State>()) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    // Any failed step leaves a null member, which isAvailable reports as unavailable.
    if (!codec) return;
    state_->context = avcodec_alloc_context3(codec);
    if (!state_->context) return;
    // One picture at a time on the caller's thread: no decoder threads to wake.
    state_->context->thread_count = 1;
    if (avcodec_open2(state_->context, codec, nullptr) < 0) {
        // Freeing the context on a failed open also resets it to null, so isAvailable returns
        // false.
        avcodec_free_context(&state_->context);
        return;
    }
    state_->picture = av_frame_alloc();
    state_->packet = av_packet_alloc();
}

MjpegFrameDecoder::~MjpegFrameDecoder() = default;

bool MjpegFrameDecoder::isAvailable() const { return state_->context && state_->picture && state_->packet; }

bool MjpegFrameDecoder::decode(const cv::Mat& packet, cv::Mat& image) {
    if (!isAvailable() || packet.empty() || !packet.isContinuous() || packet.depth() != CV_8U) return false;
    State& s = *state_;
    // The packet's bytes are only read; FFmpeg's API takes them non-const.
    s.packet->data = const_cast<std::uint8_t*>(packet.ptr<std::uint8_t>());
    // The byte count covers the whole matrix, e.g. a 1 x 5000 CV_8U packet sends 5000 bytes.
    s.packet->size = static_cast<int>(packet.total() * packet.elemSize());
    const int sent = avcodec_send_packet(s.context, s.packet);
    // Clearing the borrowed pointer keeps the reused packet from referring to the caller's matrix
    // after this call.
    s.packet->data = nullptr;
    s.packet->size = 0;
    // One send is followed by one receive, since an MJPEG packet holds one picture; a frame that
    // does not come counts as failure.
    if (sent < 0 || avcodec_receive_frame(s.context, s.picture) < 0) return false;
    const int width = s.picture->width;
    const int height = s.picture->height;
    // The conversion OpenCV's FFmpeg reader makes: bicubic, to packed BGR.
    s.conversion = sws_getCachedContext(s.conversion, width, height, AVPixelFormat(s.picture->format), width, height,
                                        AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!s.conversion) return false;
    image.create(height, width, CV_8UC3);
    std::uint8_t* destination[4] = {image.data, nullptr, nullptr, nullptr};
    int destinationStride[4] = {static_cast<int>(image.step[0]), 0, 0, 0};
    sws_scale(s.conversion, s.picture->data, s.picture->linesize, 0, height, destination, destinationStride);
    // Releases the frame's buffers so the next decode starts from an empty picture.
    av_frame_unref(s.picture);
    return true;
}

#else  // built without FFmpeg's development files

struct MjpegFrameDecoder::State {};
MjpegFrameDecoder::MjpegFrameDecoder() : state_(std::make_unique<State>()) {}
MjpegFrameDecoder::~MjpegFrameDecoder() = default;
bool MjpegFrameDecoder::isAvailable() const { return false; }
bool MjpegFrameDecoder::decode(const cv::Mat&, cv::Mat&) { return false; }

#endif

}  // namespace alignetta
