/*
 * Maps the four tabs to their labels and back, in the fixed order of allCases, and applies a tab
 * click to the page's selection state.
 */
#include "views/history/HistoryTab.h"

namespace alignetta {

const std::vector<HistoryTab>& HistoryTab::allCases() {
    // Built once on first use; later calls return the same vector.
    static const std::vector<HistoryTab> cases{day, week, month, year};
    return cases;
}

QString HistoryTab::rawValue() const {
    switch (value_) {
    case day: return QStringLiteral("Day");
    case week: return QStringLiteral("Week");
    case month: return QStringLiteral("Month");
    case year: return QStringLiteral("Year");
    }
    return {};
}

std::optional<HistoryTab> HistoryTab::fromRawValue(const QString& raw) {
    for (const HistoryTab tab : allCases()) {
        // Exact, case-sensitive match on the label.
        if (tab.rawValue() == raw) return tab;
    }
    return std::nullopt;
}

void HistoryTabSelection::click(HistoryTab tab) {
    if (tab == selectedTab) {
        // Only a click on the tab that is already selected issues a new identifier; the shown page
        // compares it with the one it stored.
        resetRequestID = QUuid::createUuid();
    } else {
        selectedTab = tab;
    }
}

}  // namespace alignetta
