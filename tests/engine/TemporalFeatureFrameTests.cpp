#include "engine/TemporalFeatureFrame.h"

#include "TemporalTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace alignetta;
using namespace alignetta::temporal;
using namespace alignetta::test;
using Kind = TrackedJoint::Kind;

namespace {

struct Expected {
    int position;
    double value;
};

// The newest row of the input sequence for a window primed with the frame
// posture, against the stored neutral feature.
std::vector<double> newestRow(int modelWidth) {
    const std::vector<JointSlot> points =
        usesSevenSlots(modelWidth) ? framePosture() : pointPairs(fiveSlotsFromSeven(flatten(framePosture())));
    const std::vector<SlotRow> window(windowLength, flatten(points));
    const std::vector<double> sequence =
        buildInputSequence(window, neutralFeature(storedBaseline(), modelWidth), modelWidth);
    const int width = inputRowWidth(modelWidth);
    EXPECT_EQ(sequence.size(), static_cast<std::size_t>(windowLength * width));
    return std::vector<double>(sequence.end() - width, sequence.end());
}

void expectRow(const std::vector<double>& row, const std::vector<Expected>& table) {
    for (const Expected& e : table) {
        ASSERT_LT(static_cast<std::size_t>(e.position), row.size());
        EXPECT_NEAR(row[e.position], e.value, 1e-6) << "position " << e.position;
    }
}

}  // namespace

TEST(TemporalFeatureRow, SevenSlotRowOf146Values) {
    const std::vector<double> row = newestRow(146);
    ASSERT_EQ(row.size(), 146u);
    expectRow(row, {
        // the slot row
        {0, 0.55}, {1, 0.40}, {2, 0.50}, {10, 0.30}, {13, 0.70},
        // full geometry: sDX, earMid - shoulderMid x, nose to shoulder centre / W, eDX / A
        {14, 0.4}, {17, 0.05}, {28, 0.7603453}, {39, 0.5},
        // frame-to-frame differences of a primed window
        {40, 0}, {53, 0},
        // the neutral feature unchanged
        {54, 0.50}, {55, 0.45}, {68, 0.5}, {93, 0.5},
        // slots and geometry against the neutral
        {94, 0.05}, {95, -0.05}, {104, 0.05}, {108, -0.1}, {111, 0.05}, {122, 0.2603453}, {133, 0},
        // log ratios at geometry indices 0, 1, 14, 15, 16, 23
        {134, std::log(0.8)}, {135, 0}, {136, std::log(0.7603453 / 0.5)}, {137, 0}, {138, std::log(1.25)},
        {139, std::log(1.25)},
        // flags: wide shoulders, wide ears, wide eyes, none crossed
        {140, 1}, {141, 1}, {142, 1}, {143, 0}, {144, 0}, {145, 0},
    });
}

TEST(TemporalFeatureRow, FiveSlotRowOf85Values) {
    const std::vector<double> row = newestRow(85);
    ASSERT_EQ(row.size(), 85u);
    expectRow(row, {
        {0, 0.55}, {1, 0.40}, {2, 0.45}, {9, 0.70},
        // compact geometry divides by sDX + 1e-6 without clamping
        {10, 0.4}, {12, 0.2 / 0.400001}, {13, 0.05}, {18, 0.05 / 0.400001}, {24, 0.7603434},
        {25, 0}, {34, 0},
        // neutral: the stored slots cut to five, geometry recomputed for them
        {35, 0.50}, {36, 0.45}, {45, 0.5}, {47, 0.2 / 0.500001}, {59, 0.25 / 0.500001},
        {60, 0.05}, {61, -0.05}, {66, 0.05},
        {70, -0.1}, {73, 0.05}, {84, 0.7603434 - 0.25 / 0.500001},
    });
}

TEST(TemporalFeatureRow, FiveSlotRowOf90ValuesAddsTheHeadTurn) {
    const std::vector<double> row85 = newestRow(85);
    const std::vector<double> row = newestRow(90);
    ASSERT_EQ(row.size(), 90u);
    EXPECT_EQ(std::vector<double>(row.begin(), row.begin() + 85), row85);
    // Shoulder ratio 0.8, ear ratio 1: arccos(0.876) = 28.8 degrees, bin 2;
    // the head sits right of the shoulders.
    expectRow(row, {{85, 0}, {86, 0}, {87, 1}, {88, 0},
                    {89, std::tanh(3.2 * (0.35 * 0.05 / 0.5 + 0.5 * (0.05 / 0.400001)))}});
    // Any width from 90 up other than 146 takes the 90-value row.
    EXPECT_EQ(newestRow(128), row);
    EXPECT_EQ(newestRow(89), row85);
}

TEST(TemporalFeatureRow, HeadTurnBins) {
    // neutral: shoulders 0.5 apart, ears 0.2; vary the frame's spans
    struct Case {
        double shoulderSpan, earSpan;
        std::vector<double> oneHot;
    };
    const Case cases[] = {
        {0.5, 0.2, {1, 0, 0, 0}},     // s = 1, e = 1: 0 degrees
        {0.4, 0.12, {0, 0, 0, 1}},    // s = 0.8, e = 0.6: arccos(0.724) = 43.6 degrees
        {0.45, 0.2, {0, 1, 0, 0}},    // s = 0.9, e = 1: arccos(0.938) = 20.3 degrees
        {0.1, 0.01, {0, 0, 0, 1}},    // ratios floored at 0.55 and 0.45: the largest angle
    };
    for (const Case& c : cases) {
        const std::vector<JointSlot> five = {{0.5, 0.45},
                                             {0.5 - c.earSpan / 2, 0.45},
                                             {0.5 + c.earSpan / 2, 0.45},
                                             {0.5 - c.shoulderSpan / 2, 0.7},
                                             {0.5 + c.shoulderSpan / 2, 0.7}};
        const std::vector<double> sequence =
            buildInputSequence({flatten(five)}, neutralFeature(storedBaseline(), 90), 90);
        ASSERT_EQ(sequence.size(), 90u);
        EXPECT_EQ(std::vector<double>(sequence.begin() + 85, sequence.begin() + 89), c.oneHot) << c.shoulderSpan;
        if (c.oneHot[0] == 1) {
            EXPECT_EQ(sequence[89], 0);  // no direction for the first bin
        }
    }
}

TEST(TemporalFeatureRow, DifferencesFollowTheWindowOrder) {
    SlotRow older = flatten(framePosture());
    SlotRow newer = older;
    newer[0] += 0.02;  // nose x
    std::vector<SlotRow> window(windowLength - 1, older);
    window.push_back(newer);
    const std::vector<double> sequence = buildInputSequence(window, neutralFeature(storedBaseline(), 146), 146);
    EXPECT_EQ(sequence[40], 0);                      // oldest row: no predecessor
    EXPECT_EQ(sequence[18 * 146 + 40], 0);           // unchanged rows
    EXPECT_NEAR(sequence[19 * 146 + 40], 0.02, 1e-12);  // newest row: nose x moved
    EXPECT_NEAR(sequence[19 * 146 + 41], 0, 1e-12);
}

TEST(TemporalCropMapping, CentreSquareOfA640By480Frame) {
    struct Case {
        double x, y, u, v;
    };
    const Case cases[] = {
        {0.5, 0.5, 0.5, 0.5},
        {0.1, 0.5, 0.0, 0.5},   // 64 px lies left of the square (x0 = 80)
        {0.95, 0.5, 1.0, 0.5},  // right of it
        {0.5, 0.9, 0.5, 0.1},   // y flipped: the square's top is 0
        {0.25, 0.0, (160.0 - 80.0) / 480.0, 1.0},
    };
    for (const Case& c : cases) {
        TrackedJoint joint;
        joint.kind = Kind::nose;
        joint.x = c.x;
        joint.y = c.y;
        joint.confidence = 0.5;
        const auto mapped = cropJoints({joint}, 640, 480);
        ASSERT_EQ(mapped.count(Kind::nose), 1u);
        EXPECT_NEAR(mapped.at(Kind::nose).x, c.u, 1e-12) << c.x;
        EXPECT_NEAR(mapped.at(Kind::nose).y, c.v, 1e-12) << c.y;
    }
}

TEST(TemporalCropMapping, ConfidenceFloorAndLaterJointsWin) {
    std::vector<TrackedJoint> joints = {cropJoint(Kind::nose, 0.2, 0.2, 0.1), cropJoint(Kind::leftEar, 0.3, 0.3, 0.0999),
                                        cropJoint(Kind::nose, 0.4, 0.4, 0.5)};
    auto mapped = cropJoints(joints, 640, 480);
    EXPECT_EQ(mapped.count(Kind::leftEar), 0u);
    EXPECT_NEAR(mapped.at(Kind::nose).x, 0.4, 1e-12);
    joints.pop_back();
    mapped = cropJoints(joints, 640, 480);
    EXPECT_NEAR(mapped.at(Kind::nose).x, 0.2, 1e-12);  // exactly 0.1 counts
    EXPECT_TRUE(cropJoints(joints, 0, 480).empty());
}

TEST(TemporalFrameFeatures, AllJointsGiveTheSlotsAndTheirGeometry) {
    const auto feature = frameFeatures(jointsAt(neutralPosture()), kFrameWidth, kFrameHeight);
    ASSERT_TRUE(feature);
    ASSERT_EQ(feature->size(), 40u);
    const std::vector<double> points = flatten(neutralPosture());
    const std::vector<double> geometry = neutralGeometry();
    for (int i = 0; i < 14; ++i) EXPECT_NEAR((*feature)[i], points[i], 1e-9) << i;
    for (int i = 0; i < 26; ++i) EXPECT_NEAR((*feature)[14 + i], geometry[i], 1e-9) << i;
}

TEST(TemporalFrameFeatures, MissingEarsAndEyesAreSynthesised) {
    // nose at (0.5, 0.4), shoulders 0.4 apart
    const std::vector<TrackedJoint> base = {cropJoint(Kind::nose, 0.5, 0.4), cropJoint(Kind::rightShoulder, 0.3, 0.7),
                                            cropJoint(Kind::leftShoulder, 0.7, 0.7)};
    auto feature = frameFeatures(base, kFrameWidth, kFrameHeight);
    ASSERT_TRUE(feature);
    ASSERT_EQ(feature->size(), 40u);
    const double span = 0.4;
    const std::vector<double>& f = *feature;
    EXPECT_NEAR(f[6], 0.5 - 0.18 * span, 1e-9);  // ear slot 3
    EXPECT_NEAR(f[7], 0.43, 1e-9);
    EXPECT_NEAR(f[8], 0.5 + 0.18 * span, 1e-9);  // ear slot 4
    const double eyeOffset = std::max(0.012, 0.35 * 0.03);
    EXPECT_NEAR(f[2], 0.45 * f[6] + 0.55 * 0.5, 1e-9);  // eye slot 1, blended from ear slot 3
    EXPECT_NEAR(f[3], 0.45 * 0.43 + 0.55 * 0.4 + eyeOffset, 1e-9);

    // One ear: the other is its mirror image about the nose.
    std::vector<TrackedJoint> oneEar = base;
    oneEar.push_back(cropJoint(Kind::leftEar, 0.62, 0.38));
    feature = frameFeatures(oneEar, kFrameWidth, kFrameHeight);
    ASSERT_TRUE(feature);
    EXPECT_NEAR((*feature)[6], 0.38, 1e-9);
    EXPECT_NEAR((*feature)[7], 0.38, 1e-9);
    EXPECT_NEAR((*feature)[8], 0.62, 1e-9);
}

TEST(TemporalFrameFeatures, NarrowShouldersUseTheFloors) {
    const std::vector<TrackedJoint> joints = {cropJoint(Kind::nose, 0.5, 0.4), cropJoint(Kind::rightShoulder, 0.475, 0.7),
                                              cropJoint(Kind::leftShoulder, 0.525, 0.7)};
    const auto feature = frameFeatures(joints, kFrameWidth, kFrameHeight);
    ASSERT_TRUE(feature);
    EXPECT_NEAR((*feature)[6], 0.5 - 0.18 * 0.08, 1e-9);  // span floored at 0.08
    EXPECT_NEAR((*feature)[14], 0.05, 1e-9);               // raw sDX
    EXPECT_NEAR((*feature)[14 + 13], -0.3 / 0.1, 1e-9);    // W floored at 0.1
}

TEST(TemporalFrameFeatures, NothingWithoutNoseOrAShoulder) {
    const std::vector<TrackedJoint> all = jointsAt(framePosture());
    for (Kind missing : {Kind::nose, Kind::leftShoulder, Kind::rightShoulder}) {
        std::vector<TrackedJoint> joints;
        for (const TrackedJoint& j : all) {
            if (j.kind != missing) joints.push_back(j);
        }
        EXPECT_FALSE(frameFeatures(joints, kFrameWidth, kFrameHeight)) << TrackedJoint::rawValue(missing);
    }
    EXPECT_FALSE(frameFeatures({}, kFrameWidth, kFrameHeight));
}

TEST(TemporalGeometry, LogRatioIsClampedAndZeroForTinyValues) {
    EXPECT_EQ(logRatio(0, 0), 0);
    EXPECT_NEAR(logRatio(1, 0.1), std::log(5.0), 1e-12);
    EXPECT_NEAR(logRatio(0.1, 1), std::log(0.2), 1e-12);
    EXPECT_NEAR(logRatio(-0.3, 0.2), std::log(1.5), 1e-12);
}

TEST(TemporalGeometry, CrossedShouldersFlipTheCompactSigns) {
    std::vector<JointSlot> five = pointPairs(fiveSlotsFromSeven(flatten(framePosture())));
    const std::vector<double> straight = compactGeometry(five);
    std::swap(five[3], five[4]);
    const std::vector<double> crossed = compactGeometry(five);
    EXPECT_LT(crossed[0], 0);
    EXPECT_LT(straight[9] * crossed[9], 0);    // (earMid.y - shoulderMid.y) / d
    EXPECT_LT(straight[13] * crossed[13], 0);  // (nose.y - shoulderMid.y) / d
}

TEST(TemporalNeutralFeature, StoredTextOrBaselineFields) {
    const CalibrationBaseline fields = fieldBaseline();
    // Baseline fields: nose (0.5, 0.4), ears 0.4 and 0.6 at 0.4, shoulders 0.3 and 0.7 at 0.7; eyes blended
    // from ears and nose, 0.012 lower.
    const std::vector<double> sevenFromFields = neutralFeature(fields, 146);
    ASSERT_EQ(sevenFromFields.size(), 40u);
    const std::vector<double> expectedSlots = {0.5, 0.4, 0.455, 0.412, 0.545, 0.412, 0.4, 0.4, 0.6, 0.4, 0.3, 0.7, 0.7, 0.7};
    for (int i = 0; i < 14; ++i) EXPECT_NEAR(sevenFromFields[i], expectedSlots[i], 1e-9) << i;
    const std::vector<double> fiveFromFields = neutralFeature(fields, 85);
    ASSERT_EQ(fiveFromFields.size(), 25u);
    EXPECT_NEAR(fiveFromFields[2], 0.4, 1e-9);

    const std::vector<double> twentyFive(25, 0.125);
    struct Case {
        std::optional<QString> text;
        bool sevenUsesText, fiveUsesText;
    };
    const Case cases[] = {
        {QStringLiteral("[]"), false, false},
        {jsonNumbers(std::vector<double>(39, 0.25)), false, false},
        {QStringLiteral("not json"), false, false},
        {QStringLiteral("[0.1,\"a\"]"), false, false},
        {QStringLiteral("{\"a\":1}"), false, false},
        {jsonNumbers(twentyFive), false, true},
        {std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        CalibrationBaseline b = fieldBaseline();
        b.temporalNeutralFeatureJSON = c.text;
        const QString label = c.text.value_or(QStringLiteral("(absent)"));
        EXPECT_EQ(neutralFeature(b, 146) == sevenFromFields, !c.sevenUsesText) << label.toStdString();
        EXPECT_EQ(neutralFeature(b, 85) == twentyFive, c.fiveUsesText) << label.toStdString();
        if (!c.fiveUsesText) {
            EXPECT_EQ(neutralFeature(b, 85), fiveFromFields) << label.toStdString();
        }
    }

    // A 40-number text: taken as is by the 146-wide model; five-slot models keep its slots and recompute
    // the geometry (the stored eye geometry plays no part).
    CalibrationBaseline stored = storedBaseline();
    std::vector<double> feature = neutralFeature(stored, 146);
    EXPECT_NEAR(feature[14 + 25], 0.5, 1e-12);
    stored.temporalNeutralFeatureJSON = stored.temporalNeutralFeatureJSON->replace(QStringLiteral(",0.5]"), QStringLiteral(",9]"));
    EXPECT_NEAR(neutralFeature(stored, 146)[39], 9, 1e-12);
    feature = neutralFeature(stored, 85);
    ASSERT_EQ(feature.size(), 25u);
    EXPECT_EQ(std::vector<double>(feature.begin(), feature.begin() + 10),
              fiveSlotsFromSeven(flatten(neutralPosture())));
    EXPECT_NEAR(feature[10], 0.5, 1e-12);
}
