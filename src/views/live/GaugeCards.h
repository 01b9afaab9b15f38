#pragma once

#include "views/kit/LiveCardBackground.h"
#include "views/live/PostureStrainSparkline.h"

#include <QRectF>
#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

namespace alignetta {

// A titled gauge with the value's band ("Lo", "Med", "Hi") in the middle of
// its arc and an optional small line below. It paints no surface of its own:
// the score strip puts four of them on one card.
class SpeedometerCardView : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal titleHeight = 30;  // room for two lines, so a wrapping title never moves the gauge

    explicit SpeedometerCardView(const QString& title, QWidget* parent = nullptr);

    void setScore(std::optional<double> score);
    void setSubtitle(std::optional<QString> subtitle);
    void setCompactScale(qreal scale);
    void setThresholdMarkers(std::vector<double> markers);
    void setGaugeLineWidth(qreal width);

    std::optional<double> score() const { return score_; }
    std::optional<QString> subtitle() const { return subtitle_; }
    // The gauge's frame inside the card: 112 x 72 scaled, centred under the title.
    QRectF gaugeFrame() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal subtitleHeight() const;

    QString title_;
    std::optional<double> score_;
    std::optional<QString> subtitle_;
    qreal compactScale_ = 0.82;
    std::vector<double> markers_{0.25, 0.5};
    qreal lineWidth_ = 7;
};

// The wide card at the top of the score area: "Posture Strain" over the
// gauge with the value and "/ 100" in its middle, and the sparkline of the
// last minute beside it.
class PostureStrainCardView : public kit::LiveCardWidget {
    Q_OBJECT
public:
    explicit PostureStrainCardView(QWidget* parent = nullptr);

    void setScore(std::optional<double> score);
    void setHistory(std::vector<LivePostureStrainPoint> history);
    void setCompactLayout(bool compact);
    void setThresholdMarkers(std::vector<double> markers);
    void setGaugeLineWidth(qreal width);
    // The time a lone current score is plotted at; the clock when unset.
    void setNow(QDateTime now);

    // The row under the title; the gauge and the sparkline are centred in its height.
    QRectF rowFrame() const;
    QRectF gaugeFrame() const;
    QRectF sparklineFrame() const;
    // The value and "/ 100" in the gauge's middle, in the kit family, whose
    // digits share one width, so a changing value keeps its place.
    static QFont valueFont(bool compact);
    static QFont unitFont();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<double> score_;
    std::vector<LivePostureStrainPoint> history_;
    bool compact_ = false;
    std::vector<double> markers_{0.25, 0.5};
    qreal lineWidth_ = 7;
    QDateTime now_;
};

// The value text in the strain gauge's middle: "--" or the clamped score.
QString strainGaugeValueText(std::optional<double> score);

}  // namespace alignetta
