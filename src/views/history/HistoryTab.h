#pragma once

#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace alignetta {

// The tabs of the History page, in display order. The raw value is also the
// tab's label; fromRawValue accepts exactly those four texts.
class HistoryTab {
public:
    enum class Value : std::uint8_t { day, week, month, year };
    static constexpr Value day = Value::day;
    static constexpr Value week = Value::week;
    static constexpr Value month = Value::month;
    static constexpr Value year = Value::year;

    constexpr HistoryTab() = default;
    constexpr HistoryTab(Value value) : value_(value) {}
    constexpr operator Value() const { return value_; }
    explicit operator bool() const = delete;

    static const std::vector<HistoryTab>& allCases();
    QString rawValue() const;
    static std::optional<HistoryTab> fromRawValue(const QString& raw);
    int index() const { return int(value_); }

private:
    Value value_ = day;
};

// The History page's own state: the selected tab and the reset request that
// the shown period page follows. A click on the selected tab issues a new
// request and keeps the tab; a click on another tab selects it and issues
// none.
struct HistoryTabSelection {
    HistoryTab selectedTab = HistoryTab::day;
    QUuid resetRequestID = QUuid::createUuid();

    void click(HistoryTab tab);
};

}  // namespace alignetta
