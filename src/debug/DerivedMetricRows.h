#pragma once

#include "model/CalibrationMetricProfile.h"
#include "model/FrameAnalysis.h"
#include "model/PostureSample.h"

#include <QString>

#include <optional>
#include <vector>

namespace alignetta {

// One line of the "Derived Metrics" table: what the calibration recorded for
// a quantity (already formatted, or a placeholder), the latest frame's value
// and difference, and a one-character signal mark ("●", "○", "?" or "—").
struct DebugMetricRow {
    QString id;
    QString displayName;
    QString helpText;
    QString calibrationAvgStdDev;
    QString calibrationRange;
    std::optional<double> liveValue;
    std::optional<double> delta;
    QString signalIndicator;

    bool operator==(const DebugMetricRow&) const = default;
};

// The sixteen rows, in table order, from whatever inputs exist right now:
// six calibrated metrics (profile statistics, "?" without a profile), four
// uncalibrated nose-to-ear offsets and six scores. A pure function; it is
// cheap enough to run on every redraw.
std::vector<DebugMetricRow> derivedMetricRows(const std::optional<CalibrationMetricProfile>& profile,
                                              const std::optional<DebugMetricSnapshot>& metrics,
                                              const std::optional<PostureSample>& sample,
                                              const std::optional<LiveAnalysisSnapshot>& snapshot);

// How one row's live cells read: the texts, the delta's tone and the row's
// opacity (0.5 while the session sends metrics but this value is missing).
struct DerivedMetricCells {
    enum class DeltaTone { none, green, red };

    QString live;   // "%.3f", or "—" (drawn in the secondary colour)
    bool liveMissing = true;
    QString delta;  // "%+.3f", or empty
    DeltaTone deltaTone = DeltaTone::none;
    qreal opacity = 1.0;

    static DerivedMetricCells of(const DebugMetricRow& row, bool sessionActive);
};

// The table's six columns: header text, width and alignment.
struct DerivedMetricColumn {
    QString header;
    int width;
    Qt::Alignment alignment;
};
const std::vector<DerivedMetricColumn>& derivedMetricColumns();

}  // namespace alignetta
