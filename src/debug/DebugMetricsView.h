#pragma once

#include "debug/DebugMetricsModel.h"
#include "debug/SnapshotLabelSheet.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QStackedWidget;

namespace alignetta {

class DebugInputMetricsTabView;
class DerivedMetricsTableView;
namespace kit {
class PlateButton;
class SegmentedControl;
}

// The debug lab window's content: the "Input Metrics" and "Derived Metrics"
// tabs, the "Snapshot" bar under the derived table, the label sheet for a
// frozen snapshot and the "Snapshot unavailable" alert. Its state lives in a
// DebugMetricsModel; this widget paints it and forwards the user's actions.
// Subscribes each time it is shown. Main thread only.
class DebugMetricsView : public QWidget {
    Q_OBJECT
public:
    explicit DebugMetricsView(const DebugWindowContext& windowContext, QWidget* parent = nullptr);

    DebugMetricsModel& model() { return model_; }
    kit::SegmentedControl* tabBar() const { return tabBar_; }
    DebugInputMetricsTabView* inputTab() const { return inputTab_; }
    DerivedMetricsTableView* derivedTable() const { return derivedTable_; }
    kit::PlateButton* snapshotButton() const { return snapshotButton_; }
    QString profileLabelText() const;
    SnapshotLabelSheet* labelSheet() const { return sheet_; }
    QMessageBox* snapshotAlert() const { return alert_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void presentSheet();
    void presentAlert();

    DebugMetricsModel model_;
    kit::SegmentedControl* tabBar_;
    QStackedWidget* pages_;
    DebugInputMetricsTabView* inputTab_;
    DerivedMetricsTableView* derivedTable_;
    kit::PlateButton* snapshotButton_;
    QWidget* profileLabel_;
    QPointer<SnapshotLabelSheet> sheet_;
    QPointer<QMessageBox> alert_;
};

}  // namespace alignetta
