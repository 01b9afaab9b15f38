#pragma once

#include "debug/DebugWindowContext.h"
#include "debug/SnapshotLabelSheetModel.h"

#include <QDialog>

class QComboBox;
class QLineEdit;

namespace alignetta {

namespace kit {
class PlateButton;
class SegmentedControl;
}

// The sheet that labels one frozen snapshot: "Slouching" / "Not Slouching",
// the camera angle and the distance, an optional session tag and note, and
// "Save", which stores the capture through the lab service,
// closes the sheet and announces the new aggregates. A failed save shows its
// message in red and keeps every input. A window-modal dialog 420 wide; each
// snapshot gets a new one. Main thread only.
class SnapshotLabelSheet : public QDialog {
    Q_OBJECT
public:
    SnapshotLabelSheet(const SnapshotCaptureContext& context, const DebugWindowContext& windowContext,
                       QWidget* parent = nullptr);

    SnapshotLabelSheetModel& model() { return model_; }
    kit::PlateButton* slouchingButton() const { return slouching_; }
    kit::PlateButton* notSlouchingButton() const { return notSlouching_; }
    QComboBox* anglePicker() const { return angle_; }
    kit::SegmentedControl* distancePicker() const { return distance_; }
    QLineEdit* sessionTagField() const { return sessionTag_; }
    QLineEdit* noteField() const { return note_; }
    kit::PlateButton* saveButton() const { return save_; }
    kit::PlateButton* cancelButton() const { return cancel_; }
    QString errorText() const;

private:
    void refresh();

    SnapshotLabelSheetModel model_;
    kit::PlateButton* slouching_;
    kit::PlateButton* notSlouching_;
    QComboBox* angle_;
    kit::SegmentedControl* distance_;
    QLineEdit* sessionTag_;
    QLineEdit* note_;
    QWidget* error_;
    kit::PlateButton* cancel_;
    kit::PlateButton* save_;
};

}  // namespace alignetta
