#pragma once

#include "model/TrackedJoint.h"
#include "views/kit/Symbols.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace alignetta {

// The five tracked features with their display names, in table order; the
// input metrics tab lists its joint rows from it.
const std::vector<std::pair<TrackedJoint::Kind, QString>>& trackedFeatureDisplayNames();

// What the "Feature Detection" line says about one list of joints: a colour,
// a symbol, the status text and an optional detail line. Plain logic over the
// engine's FeatureVisibilityPolicy; the providers are pure, cheap functions of
// the joint list (the calibration screen passes the calibration service's own).
class DetectionStatusLine {
public:
    using LabelsProvider = std::function<QStringList(const std::vector<TrackedJoint>&)>;

    enum class Tone { waiting, missingRequired, lowConfidence, allClear };

    struct Status {
        Tone tone = Tone::waiting;
        kit::Symbol symbol = kit::Symbol::playFill;
        QString text;
        std::optional<QString> detail;
        bool operator==(const Status&) const = default;
    };

    static inline const QString title = QStringLiteral("Feature Detection");

    static LabelsProvider defaultMissingFeatureLabels();
    static LabelsProvider defaultLowConfidenceShoulderLabels();

    // Each value is decided by the first rule that applies: not live, then a
    // missing required feature (colour and symbol) or a missing tracked
    // feature (texts), then a low-confidence shoulder, then all clear.
    static Status evaluate(const std::vector<TrackedJoint>& landmarks, bool isSessionLive = true,
                           const LabelsProvider& missingFeatureLabels = defaultMissingFeatureLabels(),
                           const LabelsProvider& lowConfidenceShoulderLabels = defaultLowConfidenceShoulderLabels());

    // secondary label, red, yellow or kit::liveAccentGreen.
    static QColor color(Tone tone);
};

}  // namespace alignetta
