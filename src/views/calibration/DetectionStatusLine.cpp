/*
 * Turns a list of tracked joints and the session's live flag into the tone, symbol, text and
 * detail shown by the feature-detection line. It relies on FeatureVisibilityPolicy checks and two
 * replaceable label providers, and maps each tone to a colour.
 */
#include "views/calibration/DetectionStatusLine.h"

#include "engine/FeatureVisibilityPolicy.h"
#include "views/kit/LivePalette.h"
#include "views/kit/Theme.h"

namespace alignetta {

const std::vector<std::pair<TrackedJoint::Kind, QString>>& trackedFeatureDisplayNames() {
    using Kind = TrackedJoint::Kind;
    // Built once on the first call and returned by reference after that.
    static const std::vector<std::pair<Kind, QString>> table = {
        {Kind::nose, QStringLiteral("Nose")},
        {Kind::leftEar, QStringLiteral("Left Ear")},
        {Kind::rightEar, QStringLiteral("Right Ear")},
        {Kind::leftShoulder, QStringLiteral("Left Shoulder")},
        {Kind::rightShoulder, QStringLiteral("Right Shoulder")},
    };
    return table;
}

DetectionStatusLine::LabelsProvider DetectionStatusLine::defaultMissingFeatureLabels() {
    // Wraps the policy's function so the view can hold it as a replaceable provider.
    return &FeatureVisibilityPolicy::missingFeatureNames;
}

DetectionStatusLine::LabelsProvider DetectionStatusLine::defaultLowConfidenceShoulderLabels() {
    return &FeatureVisibilityPolicy::lowConfidenceShoulderNames;
}

DetectionStatusLine::Status DetectionStatusLine::evaluate(const std::vector<TrackedJoint>& landmarks, bool isSessionLive,
                                                          const LabelsProvider& missingFeatureLabels,
                                                          const LabelsProvider& lowConfidenceShoulderLabels) {
    Status status;
    if (!isSessionLive) {
        status.tone = Tone::waiting;
        status.symbol = kit::Symbol::playFill;
        status.text = QStringLiteral("Ready");
        status.detail = QStringLiteral("Feature detection will start when monitoring begins.");
        return status;
    }
    // A null provider counts as reporting nothing, so with both providers null the texts fall
    // through to "All features detected".
    const QStringList missing = missingFeatureLabels ? missingFeatureLabels(landmarks) : QStringList{};
    const QStringList lowShoulders = lowConfidenceShoulderLabels ? lowConfidenceShoulderLabels(landmarks) : QStringList{};
    // Tone and symbol come from the policy's required-feature check, while the texts come from the
    // providers. So a missing feature that is not required gives a checkmark, and without low
    // shoulders the all-clear tone, beside a "not detected" text.
    const bool requiredMissing = !FeatureVisibilityPolicy::missingRequiredFeatureNames(landmarks).isEmpty();

    status.tone = requiredMissing ? Tone::missingRequired
                  : !lowShoulders.isEmpty() ? Tone::lowConfidence
                                            : Tone::allClear;
    status.symbol = requiredMissing ? kit::Symbol::exclamationmark : kit::Symbol::checkmark;

    if (!missing.isEmpty()) {
        // Example: a provider returning Left Ear and Nose gives "Left Ear, Nose temporarily not
        // detected".
        status.text = missing.join(QStringLiteral(", ")) + QStringLiteral(" temporarily not detected");
        status.detail = FeatureVisibilityPolicy::isOnlyEarMissing(landmarks)
                            ? QStringLiteral("This can happen when your head is turned.")
                            : QStringLiteral("Adjust your position or camera.");
    } else if (!lowShoulders.isEmpty()) {
        status.text = QStringLiteral("Shoulders detected at lower confidence");
        status.detail = QStringLiteral("Adjust your position and camera.");
    } else {
        status.text = QStringLiteral("All features detected");
    }
    return status;
}

QColor DetectionStatusLine::color(Tone tone) {
    switch (tone) {
    case Tone::waiting: return kit::colors::secondaryLabel;
    case Tone::missingRequired: return kit::colors::systemRed;
    case Tone::lowConfidence: return kit::colors::systemYellow;
    case Tone::allClear: return kit::liveAccentGreen();
    }
    // Reached only for a value outside the enumerators, which falls back to the waiting colour.
    return kit::colors::secondaryLabel;
}

}  // namespace alignetta
