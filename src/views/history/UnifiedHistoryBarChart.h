#pragma once

#include "views/history/HistoryChartBuilders.h"

#include <QColor>
#include <QPointF>
#include <QString>
#include <QWidget>

class QPainter;

namespace alignetta {

// One dot-and-label entry of a legend: a 6-point circle in the colour, 4
// points of space and the label in the secondary colour.
struct HistoryLegendItem {
    QColor color;
    QString label;
    qreal fontSize = 11;

    qreal width() const;
    qreal height() const;
    // Paints the entry with its left edge at x and vertically centred on y.
    void paint(QPainter& painter, qreal x, qreal centerY) const;
};

// The severity legend under every chart: Low, Moderate, High in green,
// yellow and red, 8 points apart.
struct HistorySeverityLegend {
    static std::vector<HistoryLegendItem> items();
    static qreal height();
    static void paint(QPainter& painter, qreal x, qreal centerY);
};

// The bar chart of the history pages: a 144-point plot with the 0-100
// scale, dashed guides at 25 and 50 and one bar per datum with its value
// above it, then the x-axis labels and the severity legend, 6 points apart.
// Fed with what the chart builders make (intradayChart, daySummaryChart,
// monthSummaryChart): content with an empty text shows that text instead,
// in the caption style, centred across the width.
class UnifiedHistoryBarChart : public QWidget {
    Q_OBJECT
public:
    explicit UnifiedHistoryBarChart(QWidget* parent = nullptr);

    void setContent(HistoryChartContent content);
    const HistoryChartContent& content() const { return content_; }

    // The chart's height: 144 + 14 + the legend + two gaps of 6.
    static int chartHeight();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintChart(QPainter& painter) const;
    void paintEmptyText(QPainter& painter) const;

    HistoryChartContent content_;
};

}  // namespace alignetta
