/*
 * Checks the rule that turns tracked joints into a one-line detection status, plus the colours,
 * display names and widget geometry built on it. DetectionStatusLine::evaluate is pure: joints in,
 * and tone, symbol, text and optional detail out. Case rows sit at the confidence edges, and the
 * helpers build joints with fixed positions and chosen confidences. The view tests feed the same
 * statuses to DetectionStatusLineView::geometry and compare painted pixels with the rectangles it
 * returns.
 */
#include "views/calibration/DetectionStatusLine.h"
#include "views/calibration/DetectionStatusLineView.h"
#include "views/kit/LivePalette.h"
#include "views/kit/Theme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace alignetta {
namespace {

using Kind = TrackedJoint::Kind;
using Tone = DetectionStatusLine::Tone;
using kit::Symbol;

// Every joint sits at (0.5, 0.5), so only kind and confidence vary between cases.
std::vector<TrackedJoint> joints(std::initializer_list<std::pair<Kind, double>> parts) {
    std::vector<TrackedJoint> list;
    for (const auto& [kind, confidence] : parts) {
        TrackedJoint joint;
        joint.kind = kind;
        joint.x = 0.5;
        joint.y = 0.5;
        joint.confidence = confidence;
        list.push_back(joint);
    }
    return list;
}

// Every tracked feature at the given confidences, in table order.
std::vector<TrackedJoint> face(double nose, double leftEar, double rightEar, double leftShoulder, double rightShoulder) {
    return joints({{Kind::nose, nose}, {Kind::leftEar, leftEar}, {Kind::rightEar, rightEar},
                   {Kind::leftShoulder, leftShoulder}, {Kind::rightShoulder, rightShoulder}});
}

// The detail expected whenever a required feature counts as missing.
const QString adjustOr = QStringLiteral("Adjust your position or camera.");

struct Case {
    const char* name;
    std::vector<TrackedJoint> landmarks;
    Tone tone;
    Symbol symbol;
    QString text;
    std::optional<QString> detail;
};

TEST(DetectionStatusLine, RulesInOrderAtThePolicyEdges) {
    const Case cases[] = {
        {"empty list", {}, Tone::missingRequired, Symbol::exclamationmark,
         "Nose, Left Ear, Right Ear, Left Shoulder, Right Shoulder temporarily not detected", adjustOr},
        {"everything at its minimum", face(0.25, 0.25, 0.25, 0.25, 0.25), Tone::allClear, Symbol::checkmark,
         "All features detected", std::nullopt},
        {"left ear just below", face(0.9, 0.2499, 0.9, 0.9, 0.9), Tone::allClear, Symbol::checkmark,
         "Left Ear temporarily not detected", "This can happen when your head is turned."},
        {"left ear below, a shoulder low", face(0.9, 0.1, 0.9, 0.9, 0.1), Tone::lowConfidence, Symbol::checkmark,
         "Left Ear temporarily not detected", "This can happen when your head is turned."},
        {"one shoulder at 0.15", face(0.9, 0.9, 0.9, 0.15, 0.9), Tone::lowConfidence, Symbol::checkmark,
         "Shoulders detected at lower confidence", "Adjust your position and camera."},
        {"shoulder just below 0.25", face(0.9, 0.9, 0.9, 0.9, 0.2499), Tone::lowConfidence, Symbol::checkmark,
         "Shoulders detected at lower confidence", "Adjust your position and camera."},
        {"shoulder exactly 0.1 is seen", face(0.9, 0.9, 0.9, 0.1, 0.1), Tone::lowConfidence, Symbol::checkmark,
         "Shoulders detected at lower confidence", "Adjust your position and camera."},
        {"shoulder just below 0.1 is missing", face(0.9, 0.9, 0.9, 0.0999, 0.9), Tone::missingRequired,
         Symbol::exclamationmark, "Left Shoulder temporarily not detected", adjustOr},
        {"nose missing", joints({{Kind::leftEar, 0.9}, {Kind::rightEar, 0.9}, {Kind::leftShoulder, 0.9},
                                 {Kind::rightShoulder, 0.9}}),
         Tone::missingRequired, Symbol::exclamationmark, "Nose temporarily not detected", adjustOr},
        {"both ears missing", face(0.9, 0.2, 0.2, 0.9, 0.9), Tone::missingRequired, Symbol::exclamationmark,
         "Left Ear, Right Ear temporarily not detected", adjustOr},
        {"first joint of a kind counts", joints({{Kind::nose, 0.1}, {Kind::nose, 0.9}, {Kind::leftEar, 0.9},
                                                 {Kind::rightEar, 0.9}, {Kind::leftShoulder, 0.9},
                                                 {Kind::rightShoulder, 0.9}}),
         Tone::missingRequired, Symbol::exclamationmark, "Nose temporarily not detected", adjustOr},
    };
    // SCOPED_TRACE names the row, since every row shares the same four checks.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto status = DetectionStatusLine::evaluate(c.landmarks);
        EXPECT_EQ(status.tone, c.tone);
        EXPECT_EQ(status.symbol, c.symbol);
        EXPECT_EQ(status.text, c.text);
        EXPECT_EQ(status.detail, c.detail);
    }
}

// Passing false as the second argument gives the waiting status whatever the landmarks, even with
// all five at 0.9.
TEST(DetectionStatusLine, WaitingWhateverTheLandmarks) {
    for (const auto& landmarks : {std::vector<TrackedJoint>{}, face(0.9, 0.9, 0.9, 0.9, 0.9)}) {
        const auto status = DetectionStatusLine::evaluate(landmarks, false);
        EXPECT_EQ(status.tone, Tone::waiting);
        EXPECT_EQ(status.symbol, Symbol::playFill);
        EXPECT_EQ(status.text, "Ready");
        EXPECT_EQ(status.detail, QString("Feature detection will start when monitoring begins."));
    }
}

// The third argument supplies the names shown as missing, and it decides the text. Tone and symbol
// still come from the joints themselves, so all five at 0.9 stay allClear.
TEST(DetectionStatusLine, TextsFollowTheProvidersAndColourFollowsTheRequiredFeatures) {
    // A provider that reports a feature missing even though the policy sees
    // all of them: the text follows the provider, the ring stays green.
    const auto status = DetectionStatusLine::evaluate(
        face(0.9, 0.9, 0.9, 0.9, 0.9), true, [](const auto&) { return QStringList{"Nose", "Left Shoulder"}; },
        [](const auto&) { return QStringList{}; });
    EXPECT_EQ(status.tone, Tone::allClear);
    EXPECT_EQ(status.symbol, Symbol::checkmark);
    EXPECT_EQ(status.text, "Nose, Left Shoulder temporarily not detected");
    EXPECT_EQ(status.detail, adjustOr);
}

// Each tone has its own colour. The display-name table runs from nose to right shoulder, the same
// order the empty-list status names them in.
TEST(DetectionStatusLine, ColoursAndDisplayNames) {
    EXPECT_EQ(DetectionStatusLine::color(Tone::waiting), kit::colors::secondaryLabel);
    EXPECT_EQ(DetectionStatusLine::color(Tone::missingRequired), kit::colors::systemRed);
    EXPECT_EQ(DetectionStatusLine::color(Tone::lowConfidence), kit::colors::systemYellow);
    EXPECT_EQ(DetectionStatusLine::color(Tone::allClear), kit::liveAccentGreen());
    QStringList names;
    for (const auto& [kind, name] : trackedFeatureDisplayNames()) names << name;
    EXPECT_EQ(names, (QStringList{"Nose", "Left Ear", "Right Ear", "Left Shoulder", "Right Shoulder"}));
    EXPECT_EQ(trackedFeatureDisplayNames().front().first, Kind::nose);
    EXPECT_EQ(trackedFeatureDisplayNames().back().first, Kind::rightShoulder);
}

// At width 600 the ring is 34 x 34 at (18, 14), and the status text ends at 600 - 18 = 582. For
// the long case at 400, halving the status text height must still give a line over 8, so that text
// takes two lines. The detail is capped at twice the title height, and the total height stays
// within the padding plus the taller of ring and text block.
TEST(DetectionStatusLineView, GeometryKeepsTheRowInsideThePaddingAndCutsLongTextsAtTwoLines) {
    const auto allClear = DetectionStatusLine::evaluate(face(0.9, 0.9, 0.9, 0.9, 0.9));
    const auto g = DetectionStatusLineView::geometry(allClear, 600);
    EXPECT_EQ(g.ring, QRectF(18, 14, 34, 34));
    EXPECT_EQ(g.height, 62);  // 14 + the 34 pt ring + 14
    EXPECT_TRUE(g.detail.isEmpty());
    EXPECT_DOUBLE_EQ(g.statusText.right(), 582);
    EXPECT_DOUBLE_EQ(g.dot.width(), 8);
    EXPECT_LT(g.title.right(), g.dot.left());

    DetectionStatusLine::Status longest = DetectionStatusLine::evaluate({});
    longest.text = longest.text.repeated(6);
    longest.detail = longest.detail->repeated(20);
    const auto narrow = DetectionStatusLineView::geometry(longest, 400);
    const qreal line = narrow.statusText.height() / 2;
    EXPECT_GT(line, 8);
    EXPECT_LE(narrow.height, 14 + std::max(34.0, narrow.title.height() + 3 + narrow.detail.height()) + 14 + 1);
    EXPECT_LE(narrow.detail.height(), 2 * narrow.title.height());
    EXPECT_GE(narrow.statusText.left(), narrow.title.right());
}

// The dot's centre pixel must match the green accent, and pixel (200, 4) lies in the top padding,
// where only the card fill shows. Once the session is not live, only the waiting dot's red channel
// is checked, within 3.
TEST(DetectionStatusLineView, PaintsTheStatusColourOnTheCardSurface) {
    DetectionStatusLineView view;
    view.setLandmarks(face(0.9, 0.9, 0.9, 0.9, 0.9));
    view.resize(560, view.heightForWidth(560));
    const QImage image = view.grab().toImage();
    const auto g = DetectionStatusLineView::geometry(view.status(), 560);
    const QColor dot = image.pixelColor(g.dot.center().toPoint());
    EXPECT_EQ(dot.name(), kit::liveAccentGreen().name());
    EXPECT_EQ(image.pixelColor(200, 4), kit::liveCardFill());

    view.setSessionLive(false);
    const QImage waiting = view.grab().toImage();
    const auto gw = DetectionStatusLineView::geometry(view.status(), 560);
    const QColor grey = waiting.pixelColor(gw.dot.center().toPoint());
    EXPECT_NEAR(grey.red(), 0x29 + (235 - 0x29) * 0.6, 3);
}

}  // namespace
}  // namespace alignetta
