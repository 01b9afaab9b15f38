#pragma once

#include "debug/DebugLabService.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace alignetta {

// The comparison window's state: the label aggregates of the current
// calibration scope, loaded on appearance, after every save and on
// "Refresh", and what the header and each table cell read. A missing scope
// or a failing load shows the empty state without a message. Main thread.
class SlouchComparisonModel {
public:
    // The nine metric keys in display order, and the row name of each.
    static const std::vector<QString>& metricKeys();
    static QString metricDisplayName(const QString& key);

    SlouchComparisonModel(std::function<std::optional<QUuid>()> calibrationScope,
                          DebugLabServiceProtocol& labService);

    void loadAggregates();
    const std::optional<LabelAggregates>& aggregates() const { return aggregates_; }

    // Captures of each label with a vertical compression value.
    std::int64_t slouchingCount() const;
    std::int64_t notSlouchingCount() const;
    // "Slouching: 3 | Not Slouching: 2".
    QString headerText() const;
    // The table, or the empty state ("No labeled captures yet.").
    bool showsTable() const { return aggregates_ && aggregates_->totalCaptures != 0; }

    struct Cell {
        QString line1;  // "%.3f ± %.3f", or "—"
        QString line2;  // "[%.3f–%.3f] n=<count>", or "n=<count>"
        bool hasStatistics = false;

        bool operator==(const Cell&) const = default;
    };
    Cell cell(PostureLabel label, const QString& key) const;
    static Cell cell(const std::optional<MetricClassStats>& stats);

private:
    const MetricStatsByKey* statistics(PostureLabel label) const;

    std::function<std::optional<QUuid>()> calibrationScope_;
    DebugLabServiceProtocol& labService_;
    std::optional<LabelAggregates> aggregates_;
};

}  // namespace alignetta
