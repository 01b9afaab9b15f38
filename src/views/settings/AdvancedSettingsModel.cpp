/*
 * Applies the Advanced section's choices to the shared draft. The analytics switch goes to the
 * bound opt-out flag and its optional writer. The two pickers go through writeIfChanged. A focus
 * choice copies a preset weight set into the draft.
 */
#include "views/settings/AdvancedSettingsModel.h"

namespace alignetta::settings {

void AdvancedSettingsModel::setSharesAnalytics(bool shares) {
    analyticsOptedOut_ = !shares;
    // Opting out is the inverse of sharing, so turning sharing off stores true. An empty writer is
    // skipped.
    if (writeAnalyticsOptOut_) writeAnalyticsOptOut_(!shares);
}

void AdvancedSettingsModel::chooseSensitivity(std::int64_t preset) {
    contract_.writeIfChanged(contract_.draft.postureSensitivityPreset, preset);
}

void AdvancedSettingsModel::chooseCadence(std::int64_t milliseconds) {
    contract_.writeIfChanged(contract_.draft.inferenceCadenceMs, milliseconds);
}

PostureScoreFocus AdvancedSettingsModel::focus() const {
    const UserSettings& draft = contract_.draft;
    return matchingPostureScoreFocus(
        {draft.forwardHeadWeight, draft.bodyLeanWeight, draft.shoulderRoundingWeight, draft.neckAngleWeight});
}

void AdvancedSettingsModel::chooseFocus(PostureScoreFocus focus) {
    const MetricWeights weights = postureScoreFocusWeights(focus);
    UserSettings& draft = contract_.draft;
    draft.forwardHeadWeight = weights[0];
    draft.bodyLeanWeight = weights[1];
    draft.shoulderRoundingWeight = weights[2];
    draft.neckAngleWeight = weights[3];
    // Saves even when the new weights equal the old ones.
    contract_.save();
}

}  // namespace alignetta::settings
