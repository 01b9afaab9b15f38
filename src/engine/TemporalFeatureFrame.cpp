/*
 * Turns tracked joints into the numbers the temporal posture model reads. frameFeatures maps a
 * frame's joints into the centre-square crop, fills any missing ear or eye from the nose and
 * shoulders, and returns the seven slots flattened plus fullGeometry, the 40-value frame.
 * neutralFeature builds the same kind of frame for the calibration, or its 25-value five-slot
 * form. buildInputSequence then turns a window of slot rows and that neutral feature into one
 * input row per window row, and the model width alone decides the row's layout and width. None of
 * the functions keeps state between calls.
 */
#include "engine/TemporalFeatureFrame.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace alignetta::temporal {

namespace {

using Kind = TrackedJoint::Kind;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
// Caps a normalised geometry value at plus or minus 3.
double c3(double v) { return std::min(std::max(v, -3.0), 3.0); }
double dist(const JointSlot& p, const JointSlot& q) { return std::hypot(p.x - q.x, p.y - q.y); }
JointSlot mid(const JointSlot& p, const JointSlot& q) { return {(p.x + q.x) / 2, (p.y + q.y) / 2}; }

// How far below the line from the nose to an ear an estimated eye sits: 0.35 of
// the nose's height over the ear midpoint, at least 0.012.
double eyeDrop(const JointSlot& nose, const JointSlot& earA, const JointSlot& earB) {
    // Example: a nose at y 0.40 with ears at 0.30 gives 0.35 * 0.10 = 0.035, while a nose level
    // with the ears still gets 0.012.
    return std::max(0.012, 0.35 * std::abs(nose.y - (earA.y + earB.y) / 2));
}

// An estimated eye 45% of the way from the nose to the ear, lowered by drop.
JointSlot eyeBetween(const JointSlot& nose, const JointSlot& ear, double drop) {
    // Adding drop moves the eye down, since crop y grows downward; the point is not clamped here.
    return {0.45 * ear.x + 0.55 * nose.x, 0.45 * ear.y + 0.55 * nose.y + drop};
}

// Indices 0 to 14 of both geometry blocks. The full block divides by
// W = max(0.1, |sDX|) and clamps to +-3; the compact one divides by the
// signed sDX + 1e-6 and clamps nothing.
std::vector<double> headShoulderGeometry(const JointSlot& nose, const JointSlot& earA, const JointSlot& earB,
                                         const JointSlot& shoulderA, const JointSlot& shoulderB, bool full) {
    const double sDX = shoulderB.x - shoulderA.x;
    const double aDX = earB.x - earA.x;
    const JointSlot earMid = mid(earA, earB);
    const JointSlot shoulderMid = mid(shoulderA, shoulderB);
    // The compact divisor keeps the sign of sDX, so mirrored shoulders flip the sign of every
    // normalised value; the 1e-6 offsets an sDX of exactly 0.
    const double divisor = full ? std::max(0.1, std::abs(sDX)) : sDX + 0.000001;
    const auto norm = [&](double v) { return full ? c3(v / divisor) : v / divisor; };
    // Order: 0 shoulder span, 1 ear span, 2 normalised ear span, 3 to 7 raw offsets (ear midpoint
    // from shoulder midpoint in x and y, nose from ear midpoint in y and x, ear height
    // difference), 8 to 14 normalised offsets of the ear midpoint and nose. Later code reads
    // indices 0, 1, 3, 6, 12 and 14 by position, so the order must stay.
    return {
        sDX,
        aDX,
        norm(aDX),
        earMid.x - shoulderMid.x,
        earMid.y - shoulderMid.y,
        nose.y - earMid.y,
        nose.x - earMid.x,
        earA.y - earB.y,
        norm(std::abs(earMid.x - shoulderMid.x)),
        norm(earMid.y - shoulderMid.y),
        norm(nose.y - earMid.y),
        norm(std::abs(nose.x - shoulderMid.x)),
        norm(nose.x - shoulderMid.x),
        norm(nose.y - shoulderMid.y),
        norm(dist(nose, shoulderMid)),
    };
}

// Absent text, a parse error, a non-array or any non-numeric element gives nothing; an empty array
// gives an empty list, which fails every caller's length check.
std::optional<std::vector<double>> decodeNumberArray(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
    std::vector<double> values;
    const QJsonArray array = document.array();
    values.reserve(static_cast<std::size_t>(array.size()));
    for (const QJsonValue& value : array) {
        if (!value.isDouble()) return std::nullopt;
        values.push_back(value.toDouble());
    }
    return values;
}

std::vector<double> withGeometry(const std::vector<JointSlot>& points) {
    std::vector<double> feature = flatten(points);
    // Seven points get the 26-value full block (14 + 26 = 40); any other count is taken as five
    // slots, giving 10 + 15 = 25, and needs at least five points.
    const std::vector<double> geometry = points.size() == sevenSlotCount ? fullGeometry(points) : compactGeometry(points);
    feature.insert(feature.end(), geometry.begin(), geometry.end());
    return feature;
}

void append(std::vector<double>& out, const std::vector<double>& values) {
    out.insert(out.end(), values.begin(), values.end());
}

// a - b, value by value over the shorter of the two.
void appendDifference(std::vector<double>& out, const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) out.push_back(a[i] - b[i]);
}

// What every input row starts with, for row t of the window and its geometry:
// the row, the geometry, the change from the previous row (zero for the
// oldest row, which has no predecessor in the window), the neutral feature,
// then the row and the geometry less the neutral's.
void appendRowStart(std::vector<double>& out, const std::vector<SlotRow>& rows, std::size_t t,
                    const std::vector<double>& geometry, const std::vector<double>& neutral,
                    const std::vector<double>& neutralRow, const std::vector<double>& neutralGeometry) {
    // With seven slots and a 40-value neutral this adds 14 + 26 + 14 + 40 + 14 + 26 = 134 values;
    // with five slots and a 25-value neutral it adds 10 + 15 + 10 + 25 + 10 + 15 = 85.
    const SlotRow& r = rows[t];
    append(out, r);
    append(out, geometry);
    if (t == 0) {
        // The zeros keep the oldest row as wide as the others.
        out.insert(out.end(), r.size(), 0.0);
    } else {
        appendDifference(out, r, rows[t - 1]);
    }
    append(out, neutral);
    appendDifference(out, r, neutralRow);
    appendDifference(out, geometry, neutralGeometry);
}

std::vector<double> slice(const std::vector<double>& values, std::size_t from, std::size_t count) {
    // Values past the end of the source read as 0, so a short neutral still gives a slice of full
    // width.
    std::vector<double> out(count, 0.0);
    for (std::size_t i = 0; i < count && from + i < values.size(); ++i) out[i] = values[from + i];
    return out;
}

// The five head-turn values: a one-hot bin of the head's turn angle, read
// from how much the shoulder and ear spans shrank against the neutral, and a
// signed direction.
void appendHeadTurn(std::vector<double>& out, const std::vector<double>& compact,
                    const std::vector<double>& neutralCompact) {
    // A neutral span of 0 is floored at 1e-5 so the ratios stay finite; the clamps keep
    // shoulderRatio in 0.55 to 1.05 and earRatio in 0.45 to 1.05.
    const double denominator = std::max(0.00001, std::abs(neutralCompact[0]));
    const double shoulderRatio = std::clamp(std::max(0.00001, std::abs(compact[0])) / denominator, 0.55, 1.05);
    const double neutralEar = std::abs(neutralCompact[1]) > 0.00001 ? std::abs(neutralCompact[1]) : 0.00001;
    const double earRatio = std::clamp(std::max(0.00001, std::abs(compact[1])) / neutralEar, 0.45, 1.05);
    constexpr double pi = 3.141592653589793;
    // Example: shoulderRatio 0.9 and earRatio 0.8 give 0.62 * 0.9 + 0.38 * 0.8 = 0.862, about 30.5
    // degrees, bin 2; unchanged spans give acos(1) = 0, bin 0. The lowest ratios give 0.512, about
    // 59 degrees, so bin 3 is reachable.
    const double angle = std::acos(std::clamp(0.62 * shoulderRatio + 0.38 * earRatio, 0.0, 1.0)) * 180.0 / pi;
    const int bin = angle < 7.5 ? 0 : angle < 22.5 ? 1 : angle < 37.5 ? 2 : 3;
    for (int i = 0; i < 4; ++i) out.push_back(i == bin ? 1.0 : 0.0);
    // A head in bin 0 gets direction 0, so this part is five values wide in every case.
    if (bin == 0) {
        out.push_back(0.0);
        return;
    }
    // Shifts of the ear midpoint and nose in x against the neutral, squashed by tanh into -1 to 1;
    // index 12 is already divided by the shoulder span and is not divided again.
    out.push_back(std::tanh(3.2 * (0.35 * (compact[3] - neutralCompact[3]) / denominator +
                                   0.15 * (compact[6] - neutralCompact[6]) / denominator +
                                   0.5 * (compact[12] - neutralCompact[12]))));
}

}  // namespace

// Only exactly 146 selects seven slots; a width of 200, for example, is read as five-slot with the
// head-turn part, 90 values per row.
bool usesSevenSlots(int modelWidth) { return modelWidth == sevenSlotModelWidth; }

int inputRowWidth(int modelWidth) {
    if (usesSevenSlots(modelWidth)) return sevenSlotModelWidth;
    return modelWidth >= headTurnModelWidth ? headTurnModelWidth : fiveSlotRowWidth;
}

std::map<Kind, JointSlot> cropJoints(const std::vector<TrackedJoint>& joints, int frameWidth, int frameHeight) {
    std::map<Kind, JointSlot> mapped;
    if (frameWidth <= 0 || frameHeight <= 0) return mapped;
    const double w = frameWidth;
    const double h = frameHeight;
    const double side = std::min(w, h);
    // x0 and y0 are the margins cut from the longer side. Example: 1280x720 gives side 720, x0 280
    // and y0 0, so joint x 0.5 maps to (640 - 280) / 720 = 0.5, and x 0.1 falls outside the crop
    // and clamps to 0.
    const double x0 = (w - side) / 2;
    const double y0 = (h - side) / 2;
    for (const TrackedJoint& joint : joints) {
        // The negated comparison also drops a NaN confidence.
        if (!(joint.confidence >= minimumJointConfidence)) continue;
        // The 1 - y flip makes crop y grow downward from the crop's top, as JointSlot expects.
        mapped[joint.kind] = {clamp01((joint.x * w - x0) / side), 1.0 - clamp01((joint.y * h - y0) / side)};
    }
    return mapped;
}

std::optional<std::vector<double>> frameFeatures(const std::vector<TrackedJoint>& joints, int frameWidth,
                                                 int frameHeight) {
    const auto c = cropJoints(joints, frameWidth, frameHeight);
    const auto nose = c.find(Kind::nose);
    const auto left = c.find(Kind::leftShoulder);
    const auto right = c.find(Kind::rightShoulder);
    if (nose == c.end() || left == c.end() || right == c.end()) return std::nullopt;
    const JointSlot n = nose->second;
    // The 0.08 floor gives estimated ears a usable offset even when the shoulders nearly overlap
    // in x.
    const double span = std::max(0.08, std::abs(left->second.x - right->second.x));

    const auto leftEar = c.find(Kind::leftEar);
    const auto rightEar = c.find(Kind::rightEar);
    JointSlot ear3, ear4;
    if (rightEar != c.end()) {
        ear3 = rightEar->second;
    } else if (leftEar != c.end()) {
        // A single ear is mirrored across the nose's x at its own height; with no ear at all, each
        // ear sits 0.18 of the shoulder span beside the nose and 0.03 lower.
        ear3 = {2 * n.x - leftEar->second.x, leftEar->second.y};
    } else {
        ear3 = {n.x - 0.18 * span, n.y + 0.03};
    }
    if (leftEar != c.end()) {
        ear4 = leftEar->second;
    } else if (rightEar != c.end()) {
        ear4 = {2 * n.x - rightEar->second.x, rightEar->second.y};
    } else {
        ear4 = {n.x + 0.18 * span, n.y + 0.03};
    }
    // The drop is taken from the ears as chosen above, possibly estimated and not yet clamped.
    const double drop = eyeDrop(n, ear3, ear4);
    const auto eye = [&](Kind kind, const JointSlot& ear) {
        const auto found = c.find(kind);
        return found != c.end() ? found->second : eyeBetween(n, ear, drop);
    };
    // Clamping keeps estimated points inside the crop before the geometry is taken from them.
    const std::vector<JointSlot> points = clampSlots(
        {n, eye(Kind::rightEye, ear3), eye(Kind::leftEye, ear4), ear3, ear4, right->second, left->second});
    return withGeometry(points);
}

std::vector<double> fullGeometry(const std::vector<JointSlot>& p) {
    std::vector<double> g = headShoulderGeometry(p[0], p[3], p[4], p[5], p[6], true);
    const double sDX = p[6].x - p[5].x;
    const double aDX = p[4].x - p[3].x;
    const double eDX = p[2].x - p[1].x;
    // These repeat the floors of the shared block, a shoulder span of at least 0.1 and an ear span
    // of at least 0.025, so the eye values divided by them stay finite.
    const double w = std::max(0.1, std::abs(sDX));
    const double a = std::max(0.025, std::abs(aDX));
    const JointSlot earMid = mid(p[3], p[4]);
    const JointSlot shoulderMid = mid(p[5], p[6]);
    const JointSlot eyeMid = mid(p[1], p[2]);
    // These become indices 15 to 25; buildInputSequence reads 15 (eye span), 16 (eye span over w)
    // and 23 (nose-to-eye distance over w).
    const std::vector<double> eyes = {
        eDX,
        c3(eDX / w),
        eyeMid.x - shoulderMid.x,
        eyeMid.y - shoulderMid.y,
        p[0].y - eyeMid.y,
        p[0].x - eyeMid.x,
        c3((p[0].y - eyeMid.y) / w),
        c3((p[0].x - eyeMid.x) / w),
        c3(dist(p[0], eyeMid) / w),
        eyeMid.y - earMid.y,
        c3(eDX / a),
    };
    append(g, eyes);
    return g;
}

std::vector<double> compactGeometry(const std::vector<JointSlot>& q) {
    // Expects at least five slots in the order nose, ear, ear, shoulder, shoulder.
    return headShoulderGeometry(q[0], q[1], q[2], q[3], q[4], false);
}

double logRatio(double a, double b) {
    // Only magnitudes are compared and the ratio is capped to 0.2 to 5, so the result stays within
    // about plus or minus 1.61. Example: a 0.2 and b 0.25 give ln 0.8, about -0.22.
    const double ratio = std::max(std::abs(a), 0.000001) / std::max(std::abs(b), 0.000001);
    return std::log(std::clamp(ratio, 0.2, 5.0));
}

std::vector<JointSlot> baselineFiveSlots(const CalibrationBaseline& baseline) {
    // Ears are centred on the calibrated ear offset and shoulders on the crop's middle, with every
    // y flipped by 1 - y. Example: b 0.02 and c 0.15 put the ears at x 0.445 and 0.595.
    const double b = baseline.earMidpointXOffsetNormalized;
    const double c = baseline.earSeparationNormalized;
    const double a = baseline.shoulderWidthNormalized;
    const double earY = 1 - baseline.earMidpointYNormalized;
    return {
        {0.5 + b, 1 - baseline.noseYNormalized},
        {0.5 + b - 0.5 * c, earY},
        {0.5 + b + 0.5 * c, earY},
        {0.5 - 0.5 * a, 1 - baseline.rightShoulderYNormalized},
        {0.5 + 0.5 * a, 1 - baseline.leftShoulderYNormalized},
    };
}

std::vector<JointSlot> baselineSevenSlots(const CalibrationBaseline& baseline) {
    const std::vector<JointSlot> f = baselineFiveSlots(baseline);
    const double drop = eyeDrop(f[0], f[1], f[2]);
    const auto eye = [&](const JointSlot& ear) {
        JointSlot slot = eyeBetween(f[0], ear, drop);
        // Only y is clamped; x lies between the nose's x and the ear's x.
        slot.y = clamp01(slot.y);
        return slot;
    };
    return {f[0], eye(f[1]), eye(f[2]), f[1], f[2], f[3], f[4]};
}

std::vector<double> neutralFeature(const CalibrationBaseline& baseline, int modelWidth) {
    const auto stored = decodeNumberArray(baseline.temporalNeutralFeatureJSON);
    if (usesSevenSlots(modelWidth)) {
        // The seven-slot model accepts only a stored 40-value frame; a stored frame of any other
        // length is ignored.
        if (stored && stored->size() == featureFrameLength) return *stored;
        return withGeometry(baselineSevenSlots(baseline));
    }
    // A stored 40-value frame keeps only its first 14 values, the seven-slot row, from which slots
    // 0, 3, 4, 5 and 6 give 10 + 15 = 25 values.
    if (stored && stored->size() == featureFrameLength) {
        // Only the stored slots are used; the geometry is recomputed for five slots.
        return withGeometry(pointPairs(fiveSlotsFromSeven(SlotRow(stored->begin(), stored->begin() + 14))));
    }
    // A stored 25-value frame is already in the five-slot form.
    if (stored && stored->size() == compactFeatureLength) return *stored;
    return withGeometry(baselineFiveSlots(baseline));
}

std::vector<double> buildInputSequence(const std::vector<SlotRow>& windowRows, const std::vector<double>& neutral,
                                       int modelWidth) {
    std::vector<double> sequence;
    sequence.reserve(windowRows.size() * static_cast<std::size_t>(inputRowWidth(modelWidth)));
    if (usesSevenSlots(modelWidth)) {
        // Each window row here must hold 14 values, because fullGeometry reads points 0 to 6.
        const std::vector<double> neutralRow = slice(neutral, 0, 14);
        const std::vector<double> neutralGeometry = slice(neutral, 14, fullGeometryLength);
        for (std::size_t t = 0; t < windowRows.size(); ++t) {
            const std::vector<JointSlot> points = pointPairs(windowRows[t]);
            const std::vector<double> g = fullGeometry(points);
            appendRowStart(sequence, windowRows, t, g, neutral, neutralRow, neutralGeometry);
            // Log ratios against the neutral of shoulder span, ear span, normalised
            // nose-to-shoulder distance, eye span, normalised eye span and normalised nose-to-eye
            // distance.
            for (int k : {0, 1, 14, 15, 16, 23}) sequence.push_back(logRatio(g[k], neutralGeometry[k]));
            const double sDX = points[6].x - points[5].x;
            const double aDX = points[4].x - points[3].x;
            const double eDX = points[2].x - points[1].x;
            // Each flag says whether a span clears the floor used for division or is mirrored
            // (negative); 134 + 6 + 6 = 146.
            for (bool flag : {std::abs(sDX) >= 0.1, std::abs(aDX) >= 0.025, std::abs(eDX) >= 0.012, sDX < 0, aDX < 0,
                              eDX < 0}) {
                sequence.push_back(flag ? 1.0 : 0.0);
            }
        }
        return sequence;
    }
    // Seven-slot rows are reduced to five slots; 10-value rows pass through unchanged.
    const std::vector<SlotRow> rows = fiveSlotWindowRows(windowRows);
    const std::vector<double> neutralRow = slice(neutral, 0, 10);
    const std::vector<double> neutralCompact = slice(neutral, 10, compactGeometryLength);
    for (std::size_t t = 0; t < rows.size(); ++t) {
        const std::vector<double> c = compactGeometry(pointPairs(rows[t]));
        appendRowStart(sequence, rows, t, c, neutral, neutralRow, neutralCompact);
        // Adds five values, so 85 + 5 = 90.
        if (modelWidth >= headTurnModelWidth) appendHeadTurn(sequence, c, neutralCompact);
    }
    return sequence;
}

SlotRow flatten(const std::vector<JointSlot>& points) {
    SlotRow row;
    row.reserve(points.size() * 2);
    for (const JointSlot& s : points) {
        row.push_back(s.x);
        row.push_back(s.y);
    }
    return row;
}

std::vector<JointSlot> pointPairs(const std::vector<double>& values) {
    std::vector<JointSlot> points;
    points.reserve(values.size() / 2);
    // A trailing odd value is dropped.
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) points.push_back({values[i], values[i + 1]});
    return points;
}

SlotRow fiveSlotsFromSeven(const SlotRow& seven) {
    SlotRow five;
    five.reserve(10);
    // Keeps the nose, both ears and both shoulders; the row must hold at least 14 values.
    for (int slot : {0, 3, 4, 5, 6}) {
        five.push_back(seven[2 * slot]);
        five.push_back(seven[2 * slot + 1]);
    }
    return five;
}

std::vector<SlotRow> fiveSlotWindowRows(const std::vector<SlotRow>& rows) {
    std::vector<SlotRow> out;
    out.reserve(rows.size());
    // Only rows of exactly 14 values are reduced; rows of any other length are copied unchanged.
    for (const SlotRow& row : rows) out.push_back(row.size() == 14 ? fiveSlotsFromSeven(row) : row);
    return out;
}

std::vector<double> difference(const std::vector<double>& a, const std::vector<double>& b) {
    // Like appendDifference, this covers only the length of the shorter input.
    const std::size_t n = std::min(a.size(), b.size());
    std::vector<double> out(n);
    for (std::size_t i = 0; i < n; ++i) out[i] = a[i] - b[i];
    return out;
}

std::vector<JointSlot> clampSlots(std::vector<JointSlot> points) {
    for (JointSlot& s : points) {
        s.x = clamp01(s.x);
        s.y = clamp01(s.y);
    }
    return points;
}

}  // namespace alignetta::temporal
