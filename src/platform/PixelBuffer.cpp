/*
 * Implements shared BGRA frames and a pool that recycles their storage. A PixelBuffer holds its
 * Storage through a shared_ptr. Buffers from PixelBufferPool::take carry a deleter that, under the
 * Shelf's mutex, puts the storage back on the free list, or frees it when the shelf already keeps
 * enough or is gone.
 */
#include "platform/PixelBuffer.h"

#include <algorithm>

namespace alignetta {

namespace {
// E.g. width 640: requested 0 or 1000 gives 2560, while requested 3000 stays 3000.
std::size_t effectiveBytesPerRow(int width, std::size_t requested) {
    const std::size_t minimum = static_cast<std::size_t>(width) * 4;
    return std::max(minimum, requested);
}
}  // namespace

PixelBuffer PixelBuffer::create(int width, int height, std::size_t bytesPerRow) {
    if (width < 1 || height < 1) return {};
    const std::size_t stride = effectiveBytesPerRow(width, bytesPerRow);
    auto storage = std::make_shared<Storage>();
    storage->bytes.assign(stride * static_cast<std::size_t>(height), 0);
    return PixelBuffer(std::move(storage), width, height, stride);
}

cv::Mat PixelBuffer::mat() const {
    if (isNull()) return {};
    // const_cast because cv::Mat takes a non-const pointer; writes through the view change the
    // pixels that every copy shares.
    return cv::Mat(height_, width_, CV_8UC4, const_cast<std::uint8_t*>(data()), bytesPerRow_);
}

// The pool's free list. Shared with the deleters of the buffers handed out, so
// a buffer released after the pool is gone still finds (and frees) it safely.
struct PixelBufferPool::Shelf {
    std::mutex mutex;
    std::vector<std::unique_ptr<PixelBuffer::Storage>> free;
    int made = 0;
    std::size_t keep = 1;  // free buffers kept for reuse at most
    bool open = true;
};

// keep is at least 1 even when minimumBufferCount is 0 or negative, and bytesPerRow_ is 0 for a
// width below 1.
PixelBufferPool::PixelBufferPool(int width, int height, int minimumBufferCount, std::size_t bytesPerRow)
    : width_(width), height_(height), bytesPerRow_(width > 0 ? effectiveBytesPerRow(width, bytesPerRow) : 0),
      shelf_(std::make_shared<Shelf>()) {
    shelf_->keep = static_cast<std::size_t>(std::max(minimumBufferCount, 1));
    if (width < 1 || height < 1) return;
    for (int i = 0; i < minimumBufferCount; ++i) {
        auto storage = std::make_unique<PixelBuffer::Storage>();
        storage->bytes.assign(bytesPerRow_ * static_cast<std::size_t>(height_), 0);
        shelf_->free.push_back(std::move(storage));
        ++shelf_->made;
    }
}

PixelBufferPool::~PixelBufferPool() {
    std::lock_guard lock(shelf_->mutex);
    shelf_->open = false;
    shelf_->free.clear();
}

PixelBuffer PixelBufferPool::take() {
    if (width_ < 1 || height_ < 1) return {};
    std::unique_ptr<PixelBuffer::Storage> storage;
    {
        std::lock_guard lock(shelf_->mutex);
        if (!shelf_->free.empty()) {
            storage = std::move(shelf_->free.back());
            shelf_->free.pop_back();
        } else {
            // The count is raised under the lock, but the allocation below happens after the lock
            // is released, so other threads are not held up by it.
            ++shelf_->made;
        }
    }
    if (!storage) {
        storage = std::make_unique<PixelBuffer::Storage>();
        storage->bytes.assign(bytesPerRow_ * static_cast<std::size_t>(height_), 0);
    }
    std::weak_ptr<Shelf> home = shelf_;
    // The deleter holds only a weak reference: after the pool is destroyed, lock() fails and owned
    // frees the storage; open covers a deleter that got the shelf while the destructor runs.
    std::shared_ptr<PixelBuffer::Storage> shared(storage.release(), [home](PixelBuffer::Storage* released) {
        std::unique_ptr<PixelBuffer::Storage> owned(released);
        if (auto shelf = home.lock()) {
            std::lock_guard lock(shelf->mutex);
            // E.g. keep 2 with two buffers free already: a third release frees its storage and
            // made goes down by one.
            if (shelf->open && shelf->free.size() < shelf->keep) {
                shelf->free.push_back(std::move(owned));
            } else {
                --shelf->made;
            }
        }
    });
    return PixelBuffer(std::move(shared), width_, height_, bytesPerRow_);
}

int PixelBufferPool::bufferCount() const {
    std::lock_guard lock(shelf_->mutex);
    return shelf_->made;
}

}  // namespace alignetta
