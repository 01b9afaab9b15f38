/*
 * Turns the latest live analysis snapshot into display values for the input-metrics debug tab:
 * titled metric cards, one joint row per tracked feature and signed sensitivity text, each with a
 * tone. A missing snapshot yields em-dash placeholders in the secondary tone. The sensitivity
 * table pairs labels with pointers to UserSettings fields, and commitSensitivity writes one field
 * back through the settings service. The slider model keeps the last stored value apart from the
 * user's draft, so the echo of a commit does not move the slider.
 */
#include "debug/DebugInputMetrics.h"

#include "debug/DebugNumberFormat.h"
#include "storage/SettingsService.h"
#include "views/calibration/DetectionStatusLine.h"

#include <cmath>
#include <exception>

namespace alignetta {
namespace debuginput {

namespace {
const QString kDash = QStringLiteral("\u2014");

}  // namespace

// Thresholds are checked from the top down, so 0.3 is yellow and exactly 0 is secondary. Anything
// between 0 and 0.25, or negative, is red.
DebugTone confidenceTone(double confidence) {
    if (confidence >= 0.5) return DebugTone::green;
    if (confidence >= 0.25) return DebugTone::yellow;
    if (confidence == 0) return DebugTone::secondary;
    return DebugTone::red;
}

std::vector<MetricCard> metricCards(const std::optional<LiveAnalysisSnapshot>& snapshot, DetectionBackend backend) {
    std::vector<MetricCard> cards;
    // Without a snapshot the Signal and Mode cards still appear as dashes, so they are present
    // either way.
    if (!snapshot) {
        cards.push_back({QStringLiteral("Signal"), kDash, DebugTone::secondary});
        cards.push_back({QStringLiteral("Mode"), kDash, DebugTone::secondary});
    } else {
        switch (snapshot->signalQuality) {
        case SignalQuality::good: cards.push_back({QStringLiteral("Signal"), QStringLiteral("Good"), DebugTone::green}); break;
        case SignalQuality::degraded:
            cards.push_back({QStringLiteral("Signal"), QStringLiteral("Degraded"), DebugTone::yellow});
            break;
        case SignalQuality::poor: cards.push_back({QStringLiteral("Signal"), QStringLiteral("Poor"), DebugTone::red}); break;
        }
        // Any mode other than directShoulders is shown as Estimate in yellow.
        const bool direct = snapshot->detectionMode == DetectionMode::directShoulders;
        cards.push_back({QStringLiteral("Mode"), direct ? QStringLiteral("Direct") : QStringLiteral("Estimate"),
                         direct ? DebugTone::green : DebugTone::yellow});
    }
    // The quality card comes from the backend alone, so it shows even before the first frame.
    cards.push_back({QStringLiteral("Detection Model Quality"), backend.qualityLabel(), DebugTone::primary});
    // Best Model needs all three: a snapshot, a model label in it and the best backend.
    if (snapshot && snapshot->experimentalModelLabel && backend == DetectionBackend::best)
        cards.push_back({QStringLiteral("Best Model"), *snapshot->experimentalModelLabel, DebugTone::primary});
    if (snapshot) {
        const double confidence = snapshot->sample.landmarkConfidence;
        cards.push_back({QStringLiteral("Overall Confidence"), debugformat::fixed(confidence, 2), confidenceTone(confidence)});
    } else {
        cards.push_back({QStringLiteral("Overall Confidence"), kDash, DebugTone::secondary});
    }
    return cards;
}

std::vector<JointRow> jointRows(const std::optional<LiveAnalysisSnapshot>& snapshot) {
    std::vector<JointRow> rows;
    // Rows follow the order of trackedFeatureDisplayNames, not the snapshot's landmark order. A
    // kind absent from the snapshot still gets a dashed row.
    for (const auto& [kind, name] : trackedFeatureDisplayNames()) {
        const TrackedJoint* joint = nullptr;
        if (snapshot) {
            // Linear scan that takes the first landmark of this kind; later duplicates are
            // ignored.
            for (const TrackedJoint& candidate : snapshot->landmarks) {
                if (candidate.kind == kind) {
                    joint = &candidate;
                    break;
                }
            }
        }
        if (joint)
            rows.push_back({kind, name, debugformat::fixed(joint->x, 3), debugformat::fixed(joint->y, 3),
                            debugformat::fixed(joint->confidence, 2), confidenceTone(joint->confidence)});
        else
            rows.push_back({kind, name, kDash, kDash, kDash, DebugTone::secondary});
    }
    return rows;
}

const std::vector<SensitivitySetting>& sensitivitySettings() {
    // Built once on the first call. The member pointers let callers read or write each field
    // without a switch.
    static const std::vector<SensitivitySetting> settings = {
        {QStringLiteral("Forward Head Lean Sensitivity"), &UserSettings::forwardHeadSensitivityPercent},
        {QStringLiteral("Body Lean Sensitivity"), &UserSettings::bodyLeanSensitivityPercent},
        {QStringLiteral("Shoulder Hunch Sensitivity"), &UserSettings::shoulderHunchSensitivityPercent},
        {QStringLiteral("Head Tilt Sensitivity"), &UserSettings::headTiltSensitivityPercent},
    };
    return settings;
}

QString sensitivityText(double percent) {
    // Values strictly between -0.5 and 0.5 print as plain 0%, so a tiny value never shows with a
    // sign. Only positive values get an explicit plus; negative ones carry the sign of the
    // formatted number.
    if (std::abs(percent) < 0.5) return QStringLiteral("0%");
    const QString number = debugformat::fixed(percent, 0);
    return (percent > 0 ? u'+' + number : number) + u'%';
}

// Starts from the whole current settings and changes one field, so the update keeps every other
// field as stored.
void commitSensitivity(SettingsService& settings, double UserSettings::*field, double percent) {
    UserSettings updated = settings.settings();
    updated.*field = percent;
    try {
        settings.update(updated);
    } catch (const std::exception&) {
        // Dropped: the stored value stays and the slider keeps its position.
    }
}

}  // namespace debuginput

// Value and draft start equal, so a later follow with the same stored value does nothing.
DebugSensitivitySliderModel::DebugSensitivitySliderModel(QString label, double value,
                                                         std::function<void(double)> onChange)
    : label_(std::move(label)), value_(value), draftValue_(value), onChange_(std::move(onChange)) {}

void DebugSensitivitySliderModel::setDraftValue(double value) {
    // An unchanged position is not committed, so repeated notifications for the same value do not
    // write settings.
    if (value == draftValue_) return;
    draftValue_ = value;
    // onChange may be empty, in which case the draft still moves.
    if (onChange_) onChange_(value);
}

bool DebugSensitivitySliderModel::follow(double storedValue) {
    // value_ tracks the last stored value seen; a stored value equal to it is ignored outright.
    if (storedValue == value_) return false;
    value_ = storedValue;
    // A stored value within 0.001 of the draft is the echo of the user's own commit. value_
    // updates, the draft stays, and false tells the view not to move the slider. Example: draft 15
    // is committed, the store returns 15, and nothing moves.
    if (std::abs(storedValue - draftValue_) <= 0.001) return false;
    // A stored value from elsewhere: the draft takes it. It is already the
    // stored one, so there is nothing to commit.
    draftValue_ = storedValue;
    return true;
}

}  // namespace alignetta
