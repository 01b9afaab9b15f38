#pragma once

#include "debug/DebugWindowContext.h"
#include "debug/SlouchComparisonModel.h"
#include "platform/Cancellable.h"

#include <QWidget>

class QScrollArea;
class QStackedWidget;

namespace alignetta {

namespace kit {
class PlateButton;
}

// The table of one label's statistics beside the other's, per metric.
class SlouchComparisonTableView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNameWidth = 160;
    static constexpr int kHeaderHeight = 22;
    static constexpr int kRowHeight = 34;

    explicit SlouchComparisonTableView(const SlouchComparisonModel& model, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const SlouchComparisonModel& model_;
};

// The "Slouch vs. Not Slouching" window's content: the capture counts and
// "Refresh" over the comparison table, or the empty state. Loads when shown
// and on every "Alignetta.debugLabAggregatesUpdated" (each save, each
// "Refresh"). Main thread only.
class SlouchComparisonView : public QWidget {
    Q_OBJECT
public:
    explicit SlouchComparisonView(const DebugWindowContext& windowContext, QWidget* parent = nullptr);

    const SlouchComparisonModel& model() const { return model_; }
    kit::PlateButton* refreshButton() const { return refresh_; }
    bool showsTable() const;

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reload();

    const DebugWindowContext& windowContext_;
    SlouchComparisonModel model_;
    kit::PlateButton* refresh_;
    QStackedWidget* body_;
    SlouchComparisonTableView* table_;
    Cancellable aggregatesObserver_;
};

}  // namespace alignetta
