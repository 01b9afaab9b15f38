#pragma once

#include "model/FrameAnalysis.h"
#include "model/PostureSample.h"
#include "views/live/PostureStrainSparkline.h"

#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <vector>

namespace alignetta {

class PostureStrainCardView;
class NeckLoadCardView;
class SpeedometerCardView;

// What the Live View page hands the score area.
struct ScoreCardStripInput {
    std::optional<PostureSample> sample;  // none before the first snapshot
    double forwardHeadLeanV2 = 0;
    double bodyLeanV2 = 0;
    std::optional<double> activeForwardHead;
    std::optional<double> activeBodyLean;
    double shoulderHunch = 0;
    double headTilt = 0;
    HeadTiltDirection headTiltDirection = HeadTiltDirection::neutral;
    std::optional<double> neckLoad;
    std::vector<LivePostureStrainPoint> postureStrainHistory;
    bool isCompactLayout = false;
};

// The value each card shows. Without a sample every card shows no value.
struct ScoreCardStripValues {
    std::optional<double> postureStrain;
    std::vector<LivePostureStrainPoint> history;
    std::optional<double> neckLoadLbs;
    std::optional<double> forwardHeadLean;  // the active score, else the V2 fallback
    std::optional<double> bodyLean;
    std::optional<double> headTilt;
    std::optional<double> shoulderHunch;
    std::optional<QString> headTiltSubtitle;  // "Neutral tilt" below 1, else by direction
};
ScoreCardStripValues scoreCardStripValues(const ScoreCardStripInput& input);

// The titles of the four gauges, in strip order.
extern const std::array<const char*, 4> scoreGaugeTitles;

// Sizes of the strip for the compact or the regular layout.
struct ScoreCardStripMetrics {
    qreal rowSpacing, cardRowHeight, cardGap;
    qreal ruleHeight, rulePadding, stripPadY, stripPadX;
    qreal compactScale;
    static ScoreCardStripMetrics forLayout(bool compact);
};

// The card row: two thirds of (W - gap) for the strain card, one third for
// the neck load card; never negative.
struct ScoreCardRowWidths {
    qreal strain = 0;
    qreal neckLoad = 0;
    qreal height = 0;
};
ScoreCardRowWidths scoreCardRowWidths(qreal width, bool compact);

// The score area: the strain and neck load cards side by side, and below
// them four gauge cards on one surface, separated by thin rules.
class ScoreCardStripView : public QWidget {
    Q_OBJECT
public:
    explicit ScoreCardStripView(QWidget* parent = nullptr);

    void setInput(const ScoreCardStripInput& input);

    PostureStrainCardView* strainCard() const { return strainCard_; }
    NeckLoadCardView* neckLoadCard() const { return neckLoadCard_; }
    SpeedometerCardView* gaugeCard(int index) const { return gauges_.at(std::size_t(index)); }
    QWidget* gaugeStrip() const { return gaugeStrip_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCards();
    qreal gaugeStripHeight() const;

    bool compact_ = false;
    PostureStrainCardView* strainCard_;
    NeckLoadCardView* neckLoadCard_;
    QWidget* gaugeStrip_;
    std::array<SpeedometerCardView*, 4> gauges_{};
};

}  // namespace alignetta
