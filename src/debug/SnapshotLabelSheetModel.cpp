/*
 * Implements the sheet's save: it turns empty texts into absent values, calls the lab service
 * synchronously, and converts either exception type into saveError_ before returning early. A
 * successful save runs close_ and then announce_.
 */
#include "debug/SnapshotLabelSheetModel.h"

#include "debug/DebugLabError.h"

#include <exception>

namespace alignetta {

SnapshotLabelSheetModel::SnapshotLabelSheetModel(SnapshotCaptureContext context, DebugLabServiceProtocol& labService,
                                                 std::function<void()> close, std::function<void()> announce)
    : context_(std::move(context)), labService_(labService), close_(std::move(close)), announce_(std::move(announce)) {}

bool SnapshotLabelSheetModel::canSave() const {
    return selectedLabel_ && selectedCameraAzimuthTag_ && selectedDistanceBandTag_ && !isSaving_;
}

void SnapshotLabelSheetModel::save() {
    // Only the label is checked here. The tags are passed on as optionals, and canSave is what
    // requires them.
    if (!selectedLabel_) return;
    isSaving_ = true;
    // Any earlier error is cleared before the new attempt.
    saveError_.reset();
    // Texts go as typed: only an empty one counts as none.
    const std::optional<QString> note = note_.isEmpty() ? std::nullopt : std::optional(note_);
    const std::optional<QString> sessionTag = sessionTag_.isEmpty() ? std::nullopt : std::optional(sessionTag_);
    try {
        labService_.saveCapture(context_.metrics, context_.sample, *selectedLabel_, note, sessionTag,
                                selectedCameraAzimuthTag_, selectedDistanceBandTag_, context_.calibrationId,
                                context_.pixelBuffer);
    } catch (const DebugLabError& error) {
        saveError_ = error.description();
        isSaving_ = false;
        return;
    } catch (const std::exception& error) {
        // Any other standard exception is shown from its what() text, decoded as local 8-bit.
        saveError_ = QString::fromLocal8Bit(error.what());
        isSaving_ = false;
        return;
    }
    // The sheet closes first, then the comparison view hears of the change.
    if (close_) close_();
    if (announce_) announce_();
}

}  // namespace alignetta
