#pragma once

#include "model/Enumerations.h"
#include "model/FrameAnalysis.h"
#include "model/TrackedJoint.h"
#include "model/UserSettings.h"

#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace alignetta {

class SettingsService;

// The colours the debug views draw values in (kit colours: system green,
// yellow and red, the label and the secondary label).
enum class DebugTone { green, yellow, red, primary, secondary };

// "Input Metrics" tab logic: what the latest analysed frame took in. Pure
// functions of the snapshot and the backend; main thread or any.
namespace debuginput {

// At least 0.5 green, at least 0.25 yellow, exactly 0 secondary, else red.
DebugTone confidenceTone(double confidence);

struct MetricCard {
    QString title;
    QString value;
    DebugTone tone;

    bool operator==(const MetricCard&) const = default;
};
// "Signal", "Mode", "Detection Model Quality", the "Best Model" card (only
// for the best backend with a model label) and "Overall Confidence".
std::vector<MetricCard> metricCards(const std::optional<LiveAnalysisSnapshot>& snapshot, DetectionBackend backend);

struct JointRow {
    TrackedJoint::Kind kind;
    QString name;
    QString x;           // "%.3f" or "—"
    QString y;
    QString confidence;  // "%.2f" or "—"
    DebugTone confidenceTone;

    bool operator==(const JointRow&) const = default;
};
// One row per tracked feature (nose, ears, shoulders), each showing the first
// joint of its kind in the snapshot.
std::vector<JointRow> jointRows(const std::optional<LiveAnalysisSnapshot>& snapshot);

// The four per-metric sensitivities the tab's sliders set, in display order.
struct SensitivitySetting {
    QString label;
    double UserSettings::*field;
};
const std::vector<SensitivitySetting>& sensitivitySettings();

// The slider range in per cent, and its step.
inline constexpr double kSliderMinimum = -80;
inline constexpr double kSliderMaximum = 200;
inline constexpr double kSliderStep = 5;

// "0%" below half a per cent, else "+5%" / "-20%".
QString sensitivityText(double percent);

// Writes one sensitivity through the settings service: the current settings
// with that one field changed. A failed save is dropped on purpose (the
// slider keeps the user's position, the stored value stays).
void commitSensitivity(SettingsService& settings, double UserSettings::*field, double percent);

}  // namespace debuginput

// One slider's draft: moves with the user, commits every change through
// `onChange`, and follows the stored value when that changes elsewhere by
// more than 0.001 (a committed value comes back equal and moves nothing).
class DebugSensitivitySliderModel {
public:
    DebugSensitivitySliderModel(QString label, double value, std::function<void(double)> onChange);

    const QString& label() const { return label_; }
    double draftValue() const { return draftValue_; }
    QString valueText() const { return debuginput::sensitivityText(draftValue_); }

    // The user moved the slider: a new position is committed at once.
    void setDraftValue(double value);
    // The owner passes the stored value again (after any settings change).
    // Returns whether the draft moved.
    bool follow(double storedValue);

private:
    QString label_;
    double value_;
    double draftValue_;
    std::function<void(double)> onChange_;
};

}  // namespace alignetta
