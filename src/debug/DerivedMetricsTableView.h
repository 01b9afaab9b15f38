#pragma once

#include "debug/DerivedMetricRows.h"

#include <QWidget>

namespace alignetta {

// The "Derived Metrics" table: a header, then one line per row with the
// name and help text, the calibration statistics, the live value, the delta
// (red beyond ±0.05) and the signal mark. A line whose live value is missing
// while the session sends metrics is drawn at half opacity. Paints only what
// it is given; the owner puts it in a scroll area. Main thread only.
class DerivedMetricsTableView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHorizontalPadding = 12;
    static constexpr int kVerticalPadding = 8;
    static constexpr int kHeaderHeight = 22;
    static constexpr int kRowHeight = 34;

    explicit DerivedMetricsTableView(QWidget* parent = nullptr);

    void setRows(std::vector<DebugMetricRow> rows, bool sessionActive);
    const std::vector<DebugMetricRow>& rows() const { return rows_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<DebugMetricRow> rows_;
    bool sessionActive_ = false;
};

}  // namespace alignetta
