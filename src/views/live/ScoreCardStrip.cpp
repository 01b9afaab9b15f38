/*
 * Builds the Live View score area. scoreCardStripValues turns the page's input into one value per
 * card. ScoreCardStripView owns the strain card, the neck load card and a GaugeStripCard that
 * holds four speedometer gauges. setInput pushes the values into the cards, reapplies compact or
 * regular sizing when the mode changes or the strip has no width yet, and always finishes with
 * layoutCards. layoutCards places the top row by scoreCardRowWidths and splits the strip into four
 * equal shares with rules between them, which GaugeStripCard paints over its background.
 */
#include "views/live/ScoreCardStrip.h"

#include "views/kit/LiveCardBackground.h"
#include "views/kit/Theme.h"
#include "views/live/GaugeCards.h"
#include "views/live/NeckLoadCard.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace alignetta {
namespace {

// The shared surface under the four gauges, with the rules between them.
class GaugeStripCard : public kit::LiveCardWidget {
public:
    using kit::LiveCardWidget::LiveCardWidget;
    // These rects are in the strip's own coordinates. layoutCards fills them and paintEvent draws
    // them.
    std::vector<QRectF> rules;

protected:
    void paintEvent(QPaintEvent* event) override {
        // The base background is painted first so the rules land on top of it.
        kit::LiveCardWidget::paintEvent(event);
        QPainter painter(this);
        for (const QRectF& rule : rules) painter.fillRect(rule, kit::white(0.12));
    }
};

// Below 1 the direction is ignored: 0.5 upward gives "Neutral tilt" and 3 downward gives "Down
// tilt". A value is returned on every path.
std::optional<QString> headTiltSubtitle(double headTilt, HeadTiltDirection direction) {
    if (headTilt < 1) return QStringLiteral("Neutral tilt");
    switch (direction) {
    case HeadTiltDirection::upward: return QStringLiteral("Up tilt");
    case HeadTiltDirection::downward: return QStringLiteral("Down tilt");
    case HeadTiltDirection::neutral: break;
    }
    return QStringLiteral("Neutral tilt");
}

}  // namespace

// The order matches gauges_ and the scores array in setInput, so index 2 is the head tilt gauge
// that receives the subtitle.
const std::array<const char*, 4> scoreGaugeTitles{"Forward Head Lean", "Body Lean", "Head Tilt", "Shoulder Hunch"};

ScoreCardStripValues scoreCardStripValues(const ScoreCardStripInput& input) {
    ScoreCardStripValues values;
    // Without a sample every field stays empty, including the history, so the strain card is
    // cleared as well.
    if (!input.sample) return values;
    const PostureSample& sample = *input.sample;
    values.postureStrain = double(sample.postureStrain);
    values.history = input.postureStrainHistory;
    // An explicit neck load takes precedence over the sample's own estimate.
    values.neckLoadLbs = input.neckLoad ? *input.neckLoad : sample.estimatedNeckLoadLbs;
    // The active scores win over the V2 values. The V2 values are plain doubles, so the result is
    // always set once a sample exists.
    values.forwardHeadLean = input.activeForwardHead ? *input.activeForwardHead : input.forwardHeadLeanV2;
    values.bodyLean = input.activeBodyLean ? *input.activeBodyLean : input.bodyLeanV2;
    values.headTilt = input.headTilt;
    values.shoulderHunch = input.shoulderHunch;
    values.headTiltSubtitle = headTiltSubtitle(input.headTilt, input.headTiltDirection);
    return values;
}

ScoreCardStripMetrics ScoreCardStripMetrics::forLayout(bool compact) {
    // The values follow the declared field order: rowSpacing, cardRowHeight, cardGap, ruleHeight,
    // rulePadding, stripPadY, stripPadX, compactScale.
    if (compact) return {10, 122, 12, 92, 2, 8, 6, 0.72};
    return {12, 138, 16, 108, 4, 10, 10, 0.82};
}

ScoreCardRowWidths scoreCardRowWidths(qreal width, bool compact) {
    const ScoreCardStripMetrics metrics = ScoreCardStripMetrics::forLayout(compact);
    // In the regular layout at width 700, available = 684, so the strain card gets 456, the neck
    // load card 228, and the row height is 138.
    const qreal available = std::max<qreal>(0, width - metrics.cardGap);
    return {available * 2 / 3, available / 3, metrics.cardRowHeight};
}

ScoreCardStripView::ScoreCardStripView(QWidget* parent)
    : QWidget(parent),
      strainCard_(new PostureStrainCardView(this)),
      neckLoadCard_(new NeckLoadCardView(this)),
      gaugeStrip_(new GaugeStripCard(this)) {
    // The gauges are children of the strip, so their geometry in layoutCards is relative to the
    // strip.
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        gauges_[i] = new SpeedometerCardView(QString::fromLatin1(scoreGaugeTitles[i]), gaugeStrip_);
        gauges_[i]->setThresholdMarkers({0.25, 0.5});
        gauges_[i]->setGaugeLineWidth(7);
    }
    strainCard_->setThresholdMarkers({0.25, 0.5});
    strainCard_->setGaugeLineWidth(7);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // Because the strip starts with zero width, this first call takes the resize branch in
    // setInput. It applies the regular sizing and lays the cards out with empty values.
    setInput({});
}

void ScoreCardStripView::setInput(const ScoreCardStripInput& input) {
    const ScoreCardStripValues values = scoreCardStripValues(input);
    strainCard_->setScore(values.postureStrain);
    strainCard_->setHistory(values.history);
    neckLoadCard_->setLbs(values.neckLoadLbs);
    const std::optional<double> scores[] = {values.forwardHeadLean, values.bodyLean, values.headTilt,
                                            values.shoulderHunch};
    for (std::size_t i = 0; i < gauges_.size(); ++i) gauges_[i]->setScore(scores[i]);
    gauges_[2]->setSubtitle(values.headTiltSubtitle);
    // The zero-width test reapplies the mode's sizing on every call while the strip has not yet
    // been given a width.
    if (compact_ != input.isCompactLayout || !gaugeStrip_->width()) {
        compact_ = input.isCompactLayout;
        const qreal scale = ScoreCardStripMetrics::forLayout(compact_).compactScale;
        strainCard_->setCompactLayout(compact_);
        for (SpeedometerCardView* gauge : gauges_) gauge->setCompactScale(scale);
        // updateGeometry is needed because heightForWidth depends on compact_, so the parent
        // layout must ask again.
        updateGeometry();
    }
    layoutCards();
}

qreal ScoreCardStripView::gaugeStripHeight() const {
    const ScoreCardStripMetrics metrics = ScoreCardStripMetrics::forLayout(compact_);
    int cardHeight = 0;
    // The cards are queried here with width 0, while layoutCards asks with the real share. The
    // strip is sized for the tallest answer.
    for (const SpeedometerCardView* gauge : gauges_) cardHeight = std::max(cardHeight, gauge->heightForWidth(0));
    // In the regular layout with cards 100 tall, this gives 2 * 10 + max(100, 108) = 128.
    return 2 * metrics.stripPadY + std::max<qreal>(cardHeight, metrics.ruleHeight);
}

int ScoreCardStripView::heightForWidth(int) const {
    const ScoreCardStripMetrics metrics = ScoreCardStripMetrics::forLayout(compact_);
    // The height is rounded up so a fractional total never cuts off the bottom of the strip. The
    // width argument is unused.
    return int(std::ceil(metrics.cardRowHeight + metrics.rowSpacing + gaugeStripHeight()));
}

QSize ScoreCardStripView::sizeHint() const { return {700, heightForWidth(700)}; }

void ScoreCardStripView::resizeEvent(QResizeEvent*) { layoutCards(); }

void ScoreCardStripView::layoutCards() {
    const ScoreCardStripMetrics metrics = ScoreCardStripMetrics::forLayout(compact_);
    const ScoreCardRowWidths row = scoreCardRowWidths(width(), compact_);
    strainCard_->setGeometry(QRectF(0, 0, row.strain, row.height).toRect());
    neckLoadCard_->setGeometry(QRectF(row.strain + metrics.cardGap, 0, row.neckLoad, row.height).toRect());

    const qreal stripTop = row.height + metrics.rowSpacing;
    const qreal stripHeight = gaugeStripHeight();
    gaugeStrip_->setGeometry(QRectF(0, stripTop, width(), stripHeight).toRect());
    // Four equal shares between three rules, each rule 1 pt with padding on both sides.
    const qreal ruleSpan = 1 + 2 * metrics.rulePadding;
    // In the regular layout at width 700, ruleSpan = 9 and inner = 700 - 20 - 27 = 653, so each
    // gauge gets 163.25.
    const qreal inner = std::max<qreal>(0, width() - 2 * metrics.stripPadX - 3 * ruleSpan);
    const qreal share = inner / 4;
    // This cast relies on the constructor having created gaugeStrip_ as a GaugeStripCard.
    auto* strip = static_cast<GaugeStripCard*>(gaugeStrip_);
    strip->rules.clear();
    qreal x = metrics.stripPadX;
    for (std::size_t i = 0; i < gauges_.size(); ++i) {
        // The share is truncated to an int when the card is asked for its height at that width.
        const int cardHeight = gauges_[i]->heightForWidth(int(share));
        gauges_[i]->setGeometry(QRectF(x, metrics.stripPadY, share, cardHeight).toRect());
        x += share;
        if (i + 1 < gauges_.size()) {
            // Each rule begins rulePadding after the preceding share and starts at the same top as
            // the gauges.
            strip->rules.push_back(QRectF(x + metrics.rulePadding, metrics.stripPadY, 1, metrics.ruleHeight));
            x += ruleSpan;
        }
    }
    // The rule list can change while the strip's own geometry stays the same, so a repaint is
    // requested explicitly.
    strip->update();
}

}  // namespace alignetta
