/*
 * Checks the live landmark overlay's pure helpers and its widget. It covers how a camera frame is
 * aspect-filled into a view, how normalised joint coordinates are mapped with y flipped, which
 * colour each confidence band gets, and which connecting lines are built from the joints present.
 * It also checks that the widget paints coloured dots at the mapped points while letting mouse
 * events through. Every expected value is traced from a 640x480 frame.
 */
#include "views/kit/Theme.h"
#include "views/live/LiveLandmarkOverlay.h"

#include <gtest/gtest.h>

#include <QImage>

namespace alignetta {
namespace {

using Kind = TrackedJoint::Kind;

// Builds a TrackedJoint with only kind, normalised position and confidence set; other fields keep
// their defaults.
TrackedJoint joint(Kind kind, double x, double y, double confidence) {
    TrackedJoint j;
    j.kind = kind;
    j.x = x;
    j.y = y;
    j.confidence = confidence;
    return j;
}

TEST(OverlayPlacement, AspectFillTakesTheLargerRatio) {
    struct Case {
        QSizeF view;
        qreal scale;
        QRectF drawn;
    };
    // Worked case: a 480x270 view over a 640x480 frame has ratios 0.75 and 0.5625; the larger,
    // 0.75, scales the frame to 480x360, centred so 45 spills above and below. A 320x480 view
    // takes ratio 1.0 and a 640-wide frame overflowing 160 on each side.
    const Case cases[] = {
        {{480, 270}, 0.75, QRectF(0, -45, 480, 360)},
        {{320, 480}, 1.0, QRectF(-160, 0, 640, 480)},
        {{640, 480}, 1.0, QRectF(0, 0, 640, 480)},
    };
    for (const Case& c : cases) {
        const OverlayPlacement placement = overlayPlacement(c.view, {640, 480});
        EXPECT_DOUBLE_EQ(placement.scale, c.scale);
        EXPECT_EQ(placement.drawnFrame, c.drawn);
    }
    const OverlayPlacement wide = overlayPlacement({480, 270}, {640, 480});
    // In the wide placement x maps as 0.5 * 480 = 240 and y as -45 + (1 - 0.5) * 360 = 135, so y =
    // 1.0 lands on the drawn frame's top at -45, outside the view.
    EXPECT_EQ(wide.map(0.5, 0.5), QPointF(240, 135));
    EXPECT_EQ(wide.map(0.25, 1.0), QPointF(120, -45)) << "y flipped; above the top edge";
    EXPECT_FALSE(overlayPlacement({480, 270}, {0, 0}).isValid());
}

TEST(OverlayColours, ByConfidence) {
    struct Case {
        double confidence;
        QColor color;
    };
    // The cases sit on each side of the band edges: 0.5 and up is green, 0.25 to just below 0.5 is
    // yellow, and below 0.25 is red.
    const Case cases[] = {{1, kit::colors::systemGreen},      {0.5, kit::colors::systemGreen},
                          {0.4999, kit::colors::systemYellow}, {0.25, kit::colors::systemYellow},
                          {0.2499, kit::colors::systemRed},    {0, kit::colors::systemRed}};
    for (const Case& c : cases) EXPECT_EQ(landmarkConfidenceColor(c.confidence), c.color) << c.confidence;
}

TEST(OverlayLines, EachLineOnlyWithItsJoints) {
    // An empty joint list yields no lines.
    EXPECT_TRUE(overlayLines({}).empty());

    // Only the two ears can pair up, so just the ear line is built; its confidence is the mean of
    // its two joints, (0.6 + 0.3) / 2 = 0.45, which falls in the yellow band. The lone left
    // shoulder makes no line.
    const auto earsOnly = overlayLines({joint(Kind::leftEar, 0.4, 0.7, 0.6), joint(Kind::rightEar, 0.6, 0.7, 0.3),
                                        joint(Kind::leftShoulder, 0.3, 0.4, 0.9)});
    ASSERT_EQ(earsOnly.size(), 1u);
    EXPECT_DOUBLE_EQ(earsOnly[0].confidence, 0.45);
    EXPECT_EQ(landmarkConfidenceColor(earsOnly[0].confidence), kit::colors::systemYellow);

    // With ears, shoulders and nose present, three lines come out and a duplicate left ear is
    // ignored. The third line runs from the ears' midpoint (0.5, 0.7) to the shoulders' midpoint
    // (0.5, 0.4), with confidence (1 + 1 + 0.2 + 0.2) / 4 = 0.6.
    const auto all = overlayLines({joint(Kind::leftEar, 0.4, 0.7, 1), joint(Kind::leftEar, 0.1, 0.1, 0),
                                   joint(Kind::rightEar, 0.6, 0.7, 1), joint(Kind::leftShoulder, 0.3, 0.4, 0.2),
                                   joint(Kind::rightShoulder, 0.7, 0.4, 0.2), joint(Kind::nose, 0.5, 0.8, 1)});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].from, QPointF(0.4, 0.7)) << "the first left ear counts";
    EXPECT_EQ(all[2].from, QPointF(0.5, 0.7));
    EXPECT_EQ(all[2].to, QPointF(0.5, 0.4));
    EXPECT_DOUBLE_EQ(all[2].confidence, 0.6) << "the mean of all four";
}

TEST(LiveLandmarkOverlayView, DrawsDotsWhereTheJointsMapAndIgnoresTheMouse) {
    // Qt delivers mouse events to whatever lies beneath a widget with this attribute, so the
    // overlay never takes clicks from the camera view.
    LiveLandmarkOverlayView view;
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
    view.resize(480, 270);
    // In the 480x270 view the nose at (0.5, 0.5) maps to (240, 135) and paints green at 0.9, while
    // the left ear at (0.25, 0.5) maps to (120, 135) and paints red at 0.1. Pixel (180, 60) lies
    // away from both dots and must stay on the black background.
    view.setLandmarks({joint(Kind::nose, 0.5, 0.5, 0.9), joint(Kind::leftEar, 0.25, 0.5, 0.1)});
    QImage image(480, 270, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(image.pixelColor(240, 135), kit::colors::systemGreen);
    EXPECT_EQ(image.pixelColor(120, 135), kit::colors::systemRed);
    EXPECT_EQ(image.pixelColor(180, 60), QColor(Qt::black));
}

}  // namespace
}  // namespace alignetta
