#pragma once

#include "debug/DebugLabService.h"
#include "debug/DebugMetricsModel.h"

#include <QString>

#include <functional>
#include <optional>

namespace alignetta {

// The label sheet's state for one frozen snapshot: the label, the two tags,
// the optional session tag and note, the last save error and the saving
// flag. A new sheet starts empty. "Save" is possible once a label, an angle
// and a distance are chosen and no save runs.
//
// save() hands everything to the lab service synchronously. On success the
// sheet is closed (`close`) and then the change is announced (`announce`);
// on failure the error's description is kept and nothing else changes.
// Main thread only.
class SnapshotLabelSheetModel {
public:
    SnapshotLabelSheetModel(SnapshotCaptureContext context, DebugLabServiceProtocol& labService,
                            std::function<void()> close, std::function<void()> announce);

    const std::optional<PostureLabel>& selectedLabel() const { return selectedLabel_; }
    const std::optional<CameraAzimuthTag>& selectedCameraAzimuthTag() const { return selectedCameraAzimuthTag_; }
    const std::optional<DistanceBandTag>& selectedDistanceBandTag() const { return selectedDistanceBandTag_; }
    const QString& sessionTag() const { return sessionTag_; }
    const QString& note() const { return note_; }
    const std::optional<QString>& saveError() const { return saveError_; }
    bool isSaving() const { return isSaving_; }

    // A label can be replaced but not cleared.
    void chooseLabel(PostureLabel label) { selectedLabel_ = label; }
    void setCameraAzimuthTag(std::optional<CameraAzimuthTag> tag) { selectedCameraAzimuthTag_ = tag; }
    void setDistanceBandTag(std::optional<DistanceBandTag> tag) { selectedDistanceBandTag_ = tag; }
    void setSessionTag(QString text) { sessionTag_ = std::move(text); }
    void setNote(QString text) { note_ = std::move(text); }

    bool canSave() const;
    void save();

    const SnapshotCaptureContext& context() const { return context_; }

private:
    SnapshotCaptureContext context_;
    DebugLabServiceProtocol& labService_;
    std::function<void()> close_;
    std::function<void()> announce_;
    std::optional<PostureLabel> selectedLabel_;
    std::optional<CameraAzimuthTag> selectedCameraAzimuthTag_;
    std::optional<DistanceBandTag> selectedDistanceBandTag_;
    QString sessionTag_;
    QString note_;
    std::optional<QString> saveError_;
    bool isSaving_ = false;
};

}  // namespace alignetta
