#pragma once

#include "model/FrameAnalysis.h"

#include <QString>

#include <optional>
#include <vector>

namespace alignetta {

// What the live debug panel lists for one live snapshot: titled sections of
// raw values with three decimals, and the joint summary line. Pure.
namespace livedebug {

struct Row {
    QString label;
    QString value;  // "%.3f"

    bool operator==(const Row&) const = default;
};

struct Section {
    QString title;
    std::vector<Row> rows;
    std::optional<QString> summary;  // only "Landmarks" has one, and no rows

    bool operator==(const Section&) const = default;
};

// "Start a session to see live debug data."
QString emptyText();
// "<n> joints • mode: Direct|Estimate • signal: Good|Degraded|Poor".
QString summaryLine(const LiveAnalysisSnapshot& snapshot);
// The eight sections in display order.
std::vector<Section> sections(const LiveAnalysisSnapshot& snapshot);

}  // namespace livedebug
}  // namespace alignetta
