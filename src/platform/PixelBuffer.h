#pragma once

#include <opencv2/core/mat.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace alignetta {

// A frame of 32-bit BGRA pixels (byte 0 blue, 1 green, 2 red, 3 alpha), rows
// top first, each row bytesPerRow() bytes long (at least width * 4; padded
// rows are allowed). Copies share the same pixels; the storage lives until the
// last copy is gone (and then goes back to its pool, if it came from one).
// A default-constructed buffer is null: no pixels, data() is nullptr.
class PixelBuffer {
public:
    PixelBuffer() = default;

    // A new zero-filled buffer. bytesPerRow 0 means width * 4; a smaller
    // non-zero value is raised to width * 4. Width or height below 1 gives
    // a null buffer.
    static PixelBuffer create(int width, int height, std::size_t bytesPerRow = 0);

    bool isNull() const { return storage_ == nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }

    std::uint8_t* data() { return storage_ ? storage_->bytes.data() : nullptr; }
    const std::uint8_t* data() const { return storage_ ? storage_->bytes.data() : nullptr; }
    std::uint8_t* row(int y) { return data() + static_cast<std::size_t>(y) * bytesPerRow_; }
    const std::uint8_t* row(int y) const { return data() + static_cast<std::size_t>(y) * bytesPerRow_; }

    // A CV_8UC4 view over the pixels (no copy; step = bytesPerRow). Empty for
    // a null buffer. The view does not keep the storage alive.
    cv::Mat mat() const;

    // How many PixelBuffer copies share this storage (0 for a null buffer).
    long useCount() const { return storage_.use_count(); }

private:
    friend class PixelBufferPool;
    struct Storage {
        std::vector<std::uint8_t> bytes;
    };

    PixelBuffer(std::shared_ptr<Storage> storage, int width, int height, std::size_t bytesPerRow)
        : storage_(std::move(storage)), width_(width), height_(height), bytesPerRow_(bytesPerRow) {}

    std::shared_ptr<Storage> storage_;
    int width_ = 0;
    int height_ = 0;
    std::size_t bytesPerRow_ = 0;
};

// Hands out buffers of one fixed size and takes them back when their last copy
// is released, so that a frame loop allocates nothing once warmed up.
// minimumBufferCount buffers are made up front; more are made when all are in
// use, and freed again when released while that many are free already (a
// consumer that held many frames for a while leaves no memory behind).
// Thread-safe; buffers may outlive the pool (they are then freed).
class PixelBufferPool {
public:
    PixelBufferPool(int width, int height, int minimumBufferCount = 2, std::size_t bytesPerRow = 0);
    ~PixelBufferPool();
    PixelBufferPool(const PixelBufferPool&) = delete;
    PixelBufferPool& operator=(const PixelBufferPool&) = delete;

    // A buffer of the pool's size; null only when the size is invalid. The
    // pixels hold whatever the previous user left there.
    PixelBuffer take();

    int width() const { return width_; }
    int height() const { return height_; }
    std::size_t bytesPerRow() const { return bytesPerRow_; }
    // Buffers that exist now (free or in use).
    int bufferCount() const;

private:
    struct Shelf;

    int width_;
    int height_;
    std::size_t bytesPerRow_;
    std::shared_ptr<Shelf> shelf_;
};

}  // namespace alignetta
