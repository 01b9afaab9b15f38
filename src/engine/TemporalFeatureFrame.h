#pragma once

#include "model/CalibrationBaseline.h"
#include "model/TrackedJoint.h"

#include <map>
#include <optional>
#include <vector>

// The numbers that pass between the pose joints and the temporal posture
// model: joint slots in the centre-square crop, the 40-value feature frame
// (stored as a calibration's neutral feature), the geometry blocks and the
// model's input rows. Pure functions, safe from any thread.
namespace alignetta::temporal {

// A joint slot in crop coordinates: x from the left edge of the centre
// square, y downward from its top edge, both normally 0 to 1.
struct JointSlot {
    double x = 0;
    double y = 0;
    bool operator==(const JointSlot&) const = default;
};

using SlotRow = std::vector<double>;  // slots flattened as x0, y0, x1, y1, ...

constexpr int windowLength = 20;
constexpr int sevenSlotCount = 7;
constexpr int fiveSlotCount = 5;
constexpr int sevenSlotModelWidth = 146;  // exactly this width selects the seven-slot layout
constexpr int fiveSlotRowWidth = 85;
constexpr int headTurnModelWidth = 90;  // five-slot models this wide or wider get the head-turn part
constexpr int featureFrameLength = 40;  // seven-slot row + fullGeometry
constexpr int compactFeatureLength = 25;  // five-slot row + compactGeometry
constexpr int fullGeometryLength = 26;
constexpr int compactGeometryLength = 15;
constexpr double minimumJointConfidence = 0.1;

// Seven-slot order: nose, eye from rightEye, eye from leftEye, ear from
// rightEar, ear from leftEar, shoulder from rightShoulder, shoulder from
// leftShoulder. The five-slot layout keeps slots 0, 3, 4, 5, 6.
bool usesSevenSlots(int modelWidth);
// Values per input row for a model width: 146, 85 below 90, else 90.
int inputRowWidth(int modelWidth);

// Joints with confidence >= 0.1 in crop coordinates, by kind; a later joint
// of a kind replaces an earlier one. A frame without pixels maps nothing.
std::map<TrackedJoint::Kind, JointSlot> cropJoints(const std::vector<TrackedJoint>& joints, int frameWidth,
                                                   int frameHeight);

// The 40-value feature frame; nothing without a nose or either shoulder.
std::optional<std::vector<double>> frameFeatures(const std::vector<TrackedJoint>& joints, int frameWidth,
                                                 int frameHeight);

std::vector<double> fullGeometry(const std::vector<JointSlot>& sevenSlots);    // 26 values
std::vector<double> compactGeometry(const std::vector<JointSlot>& fiveSlots);  // 15 values
double logRatio(double a, double b);

std::vector<JointSlot> baselineFiveSlots(const CalibrationBaseline& baseline);
std::vector<JointSlot> baselineSevenSlots(const CalibrationBaseline& baseline);

// 40 values for the 146-wide model, 25 for any other width: from the stored
// JSON text when it fits, else from the baseline's fields.
std::vector<double> neutralFeature(const CalibrationBaseline& baseline, int modelWidth);

// The model input for the window rows (oldest first): one row of
// inputRowWidth(modelWidth) values per window row, oldest first.
std::vector<double> buildInputSequence(const std::vector<SlotRow>& windowRows, const std::vector<double>& neutral,
                                       int modelWidth);

SlotRow flatten(const std::vector<JointSlot>& points);
std::vector<JointSlot> pointPairs(const std::vector<double>& values);
SlotRow fiveSlotsFromSeven(const SlotRow& sevenSlotRow);
std::vector<SlotRow> fiveSlotWindowRows(const std::vector<SlotRow>& rows);
std::vector<double> difference(const std::vector<double>& a, const std::vector<double>& b);
std::vector<JointSlot> clampSlots(std::vector<JointSlot> points);

}  // namespace alignetta::temporal
