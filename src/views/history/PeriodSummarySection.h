#pragma once

#include "storage/HistoryService.h"
#include "views/history/PeriodSummaryTexts.h"

#include <QString>
#include <QWidget>

namespace alignetta {

// One line of the summary: the label on the left in the secondary colour,
// the value on the right in the body style, semibold.
class SummaryMetricRow : public QWidget {
    Q_OBJECT
public:
    SummaryMetricRow(const QString& label, QWidget* parent = nullptr);
    void setValue(const QString& value);
    QString label() const { return label_; }
    QString value() const { return value_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString label_;
    QString value_;
};

// "% of time by strain": a 14-point track with the green, yellow and red
// shares laid end to end from the left (cut off at the track's end), and a
// legend with each share's rounded percentage spread across the width.
class StrainDistributionBar : public QWidget {
    Q_OBJECT
public:
    explicit StrainDistributionBar(QWidget* parent = nullptr);
    void setShares(double lowPercent, double moderatePercent, double highPercent);
    // The track's frame inside the widget.
    QRectF trackRect() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double low_ = 0;
    double moderate_ = 0;
    double high_ = 0;
    PeriodSummaryTexts texts_ = PeriodSummaryTexts::of({});
};

// The block under a period chart: "Summary", the average strain, the strain
// distribution and the most common strain type, on a rounded plate.
class PeriodSummarySection : public QWidget {
    Q_OBJECT
public:
    explicit PeriodSummarySection(QWidget* parent = nullptr);
    void setStats(const PeriodHistoryStats& stats);

    SummaryMetricRow* averageRow() const { return average_; }
    SummaryMetricRow* strainTypeRow() const { return strainType_; }
    StrainDistributionBar* distribution() const { return distribution_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SummaryMetricRow* average_;
    StrainDistributionBar* distribution_;
    SummaryMetricRow* strainType_;
};

}  // namespace alignetta
