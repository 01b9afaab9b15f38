/*
 * Exercises MoveNetDetectorCore's static steps without loading a model. These steps are: mapping
 * keypoints from the centre-square crop back to the whole frame, cutting the 17 decoded keypoints
 * down to head and shoulder joints, decoding the four raw heads into y, x, score triples,
 * converting BGRA rows to RGB floats, and rendering the centre square. Small helpers build BGRA
 * frames with any row stride, paint rectangles and read pixels back. Each step is then checked
 * against hand-traced numbers or colours.
 */
#include "engine/MoveNetDetector.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

using namespace alignetta;
using Kind = TrackedJoint::Kind;

namespace {

// A stride above width * 4 leaves padding bytes after each row, which paint and pixelAt skip by
// going through row().
PixelBuffer filledFrame(int width, int height, std::size_t bytesPerRow = 0) {
    return PixelBuffer::create(width, height, bytesPerRow);
}

// Fills the half-open rectangle [x0, x1) by [y0, y1) row by row, so padded strides are honoured;
// bytes go in B, G, R, A order.
void paint(PixelBuffer& frame, int x0, int y0, int x1, int y1, std::array<std::uint8_t, 4> bgra) {
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) std::copy(bgra.begin(), bgra.end(), frame.row(y) + 4 * x);
    }
}

std::array<std::uint8_t, 4> pixelAt(const PixelBuffer& buffer, int x, int y) {
    const std::uint8_t* p = buffer.row(y) + 4 * x;
    return {p[0], p[1], p[2], p[3]};
}

// Colours in the buffer's B, G, R, A byte order, so red has its 255 in the third byte.
constexpr std::array<std::uint8_t, 4> kRed{0, 0, 255, 255}, kBlue{255, 0, 0, 255}, kWhite{255, 255, 255, 255},
    kBlack{0, 0, 0, 255};

// A nose with confidence 0.7 and no depth, so mapping can be shown to carry kind, confidence and z
// through unchanged.
TrackedJoint joint(double x, double y) {
    TrackedJoint j;
    j.kind = Kind::nose;
    j.x = x;
    j.y = y;
    j.confidence = 0.7;
    return j;
}

}  // namespace

TEST(MoveNetMapping, CropCoordinatesMapToTheWholeFrame) {
    struct Case {
        int width, height;
        double cropX, cropY, frameX, frameY;
    };
    // S = min(width, height) and margin x0 = (width - S) / 2, and a crop x maps to (x0 + x * S) /
    // width. For 640x480: (80 + 0) / 640 = 0.125 and (80 + 480) / 640 = 0.875. y follows the same
    // rule with the vertical margin.
    const Case cases[] = {
        {640, 480, 0.5, 0.5, 0.5, 0.5},          // centre stays the centre
        {640, 480, 0.0, 0.0, 0.125, 0.0},        // S = 480, x0 = 80
        {640, 480, 1.0, 1.0, 0.875, 1.0},
        {480, 640, 0.0, 0.0, 0.0, 0.125},        // portrait: cropped vertically, y0 = 80
        {480, 640, 0.25, 1.0, 0.25, 0.875},
        {300, 300, 0.3, 0.8, 0.3, 0.8},          // square: unchanged
        {641, 480, 0.0, 0.5, 80.5 / 641, 0.5},   // odd margin: x0 = 80.5
    };
    for (const Case& c : cases) {
        const auto mapped = MoveNetDetectorCore::mapToFrame({joint(c.cropX, c.cropY)}, c.width, c.height);
        ASSERT_EQ(mapped.size(), 1u);
        EXPECT_NEAR(mapped[0].x, c.frameX, 1e-12) << c.width << "x" << c.height;
        EXPECT_NEAR(mapped[0].y, c.frameY, 1e-12) << c.width << "x" << c.height;
        EXPECT_EQ(mapped[0].kind, Kind::nose);
        EXPECT_EQ(mapped[0].confidence, 0.7);
        EXPECT_FALSE(mapped[0].z.has_value());
    }
}

TEST(MoveNetMapping, DecodeKeepsHeadAndShoulderKeypointsFromTheScoreCut) {
    std::array<float, 51> identity{};
    // y from the top, x, score for the 17 keypoints; 7..16 all score 0.9 and are ignored.
    const float scores[7] = {0.1f, 0.0999f, 0.5f, 0.0f, 1.0f, 0.25f, 0.1f};
    for (int k = 0; k < 17; ++k) {
        identity[k * 3 + 0] = 0.01f * k;
        identity[k * 3 + 1] = 0.5f + 0.01f * k;
        identity[k * 3 + 2] = k < 7 ? scores[k] : 0.9f;
    }
    const auto joints = MoveNetDetectorCore::decodeKeypoints(identity.data());
    const std::vector<Kind> expected = {Kind::nose, Kind::rightEye, Kind::rightEar, Kind::leftShoulder,
                                        Kind::rightShoulder};
    ASSERT_EQ(joints.size(), expected.size());
    for (std::size_t i = 0; i < joints.size(); ++i) {
        EXPECT_EQ(joints[i].kind, expected[i]);
        // The enum value doubles as the keypoint index here, so these Kind values must line up
        // with MoveNet's keypoint order.
        const int k = static_cast<int>(joints[i].kind);
        EXPECT_DOUBLE_EQ(joints[i].x, identity[k * 3 + 1]);
        EXPECT_DOUBLE_EQ(joints[i].y, 1.0 - identity[k * 3 + 0]);  // origin moves to the bottom left
        EXPECT_DOUBLE_EQ(joints[i].confidence, identity[k * 3 + 2]);
        EXPECT_FALSE(joints[i].z.has_value());
    }
}

TEST(MoveNetMapping, NeverMoreThanSevenJointsNorNeckOrRoot) {
    std::array<float, 51> identity;
    identity.fill(1.0f);
    const auto joints = MoveNetDetectorCore::decodeKeypoints(identity.data());
    // Every score passes, yet only the first seven keypoints become joints.
    EXPECT_EQ(joints.size(), 7u);
    for (const auto& j : joints) {
        EXPECT_NE(j.kind, Kind::neck);
        EXPECT_NE(j.kind, Kind::root);
    }
}

TEST(MoveNetHeadsDecode, PicksTheCentreThenTheKeypointNearItsRegression) {
    // Heads are stored channel by channel over an 8x8 grid: channel c at (y, x) sits at c * cells
    // + y * side + x. Regression and offsets use channel 2k for y and 2k + 1 for x of keypoint k.
    constexpr int side = 8, cells = side * side;
    std::vector<float> heatmaps(17 * cells, 0.0f), centers(cells, 0.0f), regression(34 * cells, 0.0f),
        offsets(34 * cells, 0.0f);
    const auto at = [](int y, int x) { return y * side + x; };
    // The raw maximum (7, 7) lies far from the grid centre (4, 4); (3, 5) wins once weighted.
    centers[at(3, 5)] = 0.9f;
    centers[at(7, 7)] = 0.95f;
    // Keypoint 2 regresses from the centre by (+2, -1) to (5, 4).
    regression[4 * cells + at(3, 5)] = 2.0f;
    regression[5 * cells + at(3, 5)] = -1.0f;
    // Its heatmap peaks higher at (0, 0), far from the regressed point.
    heatmaps[2 * cells + at(5, 4)] = 0.6f;
    heatmaps[2 * cells + at(0, 0)] = 0.9f;
    // Sub-cell offset at the chosen cell: y 5 + 0.25 and x 4 - 0.5, later divided by the side of
    // 8.
    offsets[4 * cells + at(5, 4)] = 0.25f;
    offsets[5 * cells + at(5, 4)] = -0.5f;

    std::array<float, 51> identity{};
    // The layout flag is left out, matching the channel-first heads written above.
    MoveNetDetectorCore::decodeHeads({heatmaps.data(), centers.data(), regression.data(), offsets.data(), side},
                                     identity.data());
    // 5.25 / 8 and 3.5 / 8 come from cell (5, 4), not from the higher peak at (0, 0). The score is
    // that cell's raw heatmap value, 0.6.
    EXPECT_FLOAT_EQ(identity[2 * 3 + 0], 5.25f / side);
    EXPECT_FLOAT_EQ(identity[2 * 3 + 1], 3.5f / side);
    EXPECT_FLOAT_EQ(identity[2 * 3 + 2], 0.6f);
    // An empty heatmap takes the first cell (ties go to the first maximum).
    EXPECT_FLOAT_EQ(identity[0], 0.0f);
    EXPECT_FLOAT_EQ(identity[1], 0.0f);
    EXPECT_FLOAT_EQ(identity[2], 0.0f);
}

TEST(MoveNetInput, PaddedRowsGiveTheSameFloats) {
    constexpr int n = 5;
    PixelBuffer tight = PixelBuffer::create(n, n);
    // A stride of n * 4 + 12 = 32 bytes leaves 12 padding bytes per row.
    PixelBuffer padded = PixelBuffer::create(n, n, n * 4 + 12);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const std::array<std::uint8_t, 4> bgra = {static_cast<std::uint8_t>(10 * y + x),
                                                      static_cast<std::uint8_t>(100 + x),
                                                      static_cast<std::uint8_t>(200 + y), 77};
            paint(tight, x, y, x + 1, y + 1, bgra);
            paint(padded, x, y, x + 1, y + 1, bgra);
        }
        std::fill(padded.row(y) + n * 4, padded.row(y) + n * 4 + 12, 0xEE);  // garbage in the padding
    }
    std::vector<float> a(n * n * 3, -1.0f), b(n * n * 3, -1.0f);
    // Writes n * n * 3 floats, RGB per pixel in raster order, at the raw 0-255 scale.
    MoveNetDetectorCore::convertToRGBFloats(tight, a.data());
    MoveNetDetectorCore::convertToRGBFloats(padded, b.data());
    EXPECT_EQ(a, b);
    // Pixel (x 3, y 2): R from byte 2, G from byte 1, B from byte 0; alpha dropped.
    const int i = (2 * n + 3) * 3;
    EXPECT_EQ(a[i + 0], 202.0f);
    EXPECT_EQ(a[i + 1], 103.0f);
    EXPECT_EQ(a[i + 2], 23.0f);
}

TEST(MoveNetInput, CentreSquareOfLandscapeAndPortraitFrames) {
    // Margins outside the centre square are red (first) and blue (second); the
    // square's top half is white and its bottom half black.
    struct Case {
        int width, height;
        std::size_t bytesPerRow;
    };
    // Landscape, portrait, and landscape with 64 padding bytes per row.
    for (const Case& c : {Case{640, 480, 0}, Case{480, 640, 0}, Case{640, 480, 640 * 4 + 64}}) {
        PixelBuffer frame = filledFrame(c.width, c.height, c.bytesPerRow);
        const int side = std::min(c.width, c.height);
        // For 640x480 the square is 480 wide at x0 = 80; for 480x640 it is 480 tall at y0 = 80.
        const int x0 = (c.width - side) / 2, y0 = (c.height - side) / 2;
        if (c.width > c.height) {
            paint(frame, 0, 0, x0, c.height, kRed);
            paint(frame, x0 + side, 0, c.width, c.height, kBlue);
        } else {
            paint(frame, 0, 0, c.width, y0, kRed);
            paint(frame, 0, y0 + side, c.width, c.height, kBlue);
        }
        paint(frame, x0, y0, x0 + side, y0 + side / 2, kWhite);
        paint(frame, x0, y0 + side / 2, x0 + side, y0 + side, kBlack);

        PixelBuffer square = PixelBuffer::create(256, 256);
        // The 480-pixel square is scaled to 256, so its white-to-black boundary at 240 lands
        // between output rows 127 and 128.
        MoveNetDetectorCore::renderCentreSquare(frame, square);
        // Columns 0 and 255 would show red or blue if the crop took in any margin or padding.
        for (int x : {0, 128, 255}) {
            EXPECT_EQ(pixelAt(square, x, 0), kWhite) << c.width << "x" << c.height << " x " << x;
            EXPECT_EQ(pixelAt(square, x, 127), kWhite) << c.width << "x" << c.height << " x " << x;
            EXPECT_EQ(pixelAt(square, x, 128), kBlack) << c.width << "x" << c.height << " x " << x;
            EXPECT_EQ(pixelAt(square, x, 255), kBlack) << c.width << "x" << c.height << " x " << x;
        }
    }
}
