/*
 * Tests of PixelBuffer, which holds shared 4-bytes-per-pixel image memory that copies share, and
 * of PixelBufferPool, which hands out buffers of one size. The tests check row-stride rounding,
 * the cv::Mat view onto the same memory, that copies share pixels, that the pool reuses released
 * buffers and shrinks back after a burst, that buffers outlive their pool, and that concurrent
 * take and release work.
 */
#include "platform/PixelBuffer.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace alignetta;

TEST(PixelBuffer, CreateSetsGeometryAndRaisesShortRows) {
    struct Case {
        int width, height;
        std::size_t requested, expected;
    };
    // A requested stride below width×4 is raised to it, and 0 gives exactly width×4. For example,
    // 640×4 = 2560, 16 ≥ 12 is kept, and 5 is raised to 12.
    for (const Case& c : {Case{640, 480, 0, 2560}, Case{3, 2, 16, 16}, Case{3, 2, 5, 12}}) {
        const PixelBuffer buffer = PixelBuffer::create(c.width, c.height, c.requested);
        ASSERT_FALSE(buffer.isNull());
        EXPECT_EQ(buffer.width(), c.width);
        EXPECT_EQ(buffer.height(), c.height);
        EXPECT_EQ(buffer.bytesPerRow(), c.expected);
        const cv::Mat view = buffer.mat();
        EXPECT_EQ(view.type(), CV_8UC4);
        EXPECT_EQ(view.step[0], c.expected);
        EXPECT_EQ(view.data, buffer.data());
    }
    EXPECT_TRUE(PixelBuffer::create(0, 10).isNull());
    EXPECT_TRUE(PixelBuffer().isNull());
    EXPECT_EQ(PixelBuffer().data(), nullptr);
    EXPECT_TRUE(PixelBuffer().mat().empty());
}

TEST(PixelBuffer, CopiesSharePixels) {
    PixelBuffer a = PixelBuffer::create(2, 2, 12);
    PixelBuffer b = a;
    b.row(1)[4] = 200;
    EXPECT_EQ(a.row(1)[4], 200);
    // Row 1 starts bytesPerRow (12) bytes after the start of the data.
    EXPECT_EQ(a.data() + 12, a.row(1));
    EXPECT_EQ(a.useCount(), 2);
}

TEST(PixelBufferPool, ReusesReleasedBuffersWithoutGrowing) {
    // The pool makes 4×4 buffers (16 bytes per row) and starts with 2 of them.
    PixelBufferPool pool(4, 4, 2);
    EXPECT_EQ(pool.bufferCount(), 2);
    const std::uint8_t* first = nullptr;
    // Each buffer is released at the end of its iteration, so ten takes never need more than the
    // initial two.
    for (int frame = 0; frame < 10; ++frame) {
        PixelBuffer buffer = pool.take();
        ASSERT_FALSE(buffer.isNull());
        EXPECT_EQ(buffer.bytesPerRow(), 16u);
        if (!first) first = buffer.data();
    }
    EXPECT_EQ(pool.bufferCount(), 2);

    // Held buffers are not handed out twice; the pool grows instead.
    PixelBuffer a = pool.take(), b = pool.take(), c = pool.take();
    EXPECT_NE(a.data(), b.data());
    EXPECT_NE(b.data(), c.data());
    EXPECT_NE(a.data(), c.data());
    EXPECT_EQ(pool.bufferCount(), 3);

    // Released, the extra ones are freed: holding many frames once leaves no memory behind.
    std::vector<PixelBuffer> held;
    for (int i = 0; i < 20; ++i) held.push_back(pool.take());
    // Three buffers already held plus twenty more makes 23.
    EXPECT_EQ(pool.bufferCount(), 23);
    held.clear();
    a = b = c = PixelBuffer();
    // Once every buffer is released, the pool drops back to its initial two.
    EXPECT_EQ(pool.bufferCount(), 2);
}

TEST(PixelBufferPool, BufferOutlivesPool) {
    PixelBuffer survivor;
    {
        PixelBufferPool pool(8, 8, 1);
        survivor = pool.take();
    }
    // Row 7, byte 31 is the last byte of an 8×8 buffer; the memory stays usable after the pool is
    // destroyed.
    survivor.row(7)[31] = 1;
    EXPECT_EQ(survivor.width(), 8);
}

TEST(PixelBufferPool, InvalidSizeGivesNullBuffers) {
    PixelBufferPool pool(0, 5);
    EXPECT_TRUE(pool.take().isNull());
}

TEST(PixelBufferPool, ConcurrentTakeAndRelease) {
    PixelBufferPool pool(16, 16, 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&pool] {
            for (int i = 0; i < 500; ++i) {
                PixelBuffer buffer = pool.take();
                buffer.row(0)[0] = static_cast<std::uint8_t>(i);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // Each thread holds at most one buffer at a time, so four threads should never need more than
    // four.
    EXPECT_LE(pool.bufferCount(), 4);
}
