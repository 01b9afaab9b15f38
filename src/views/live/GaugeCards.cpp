/*
 * Paints two gauge cards for the Live View. The speedometer card stacks a wrapped title, a gauge
 * labelled with a band word and an optional wrapped subtitle; the posture-strain card puts a fixed
 * title over a gauge with its numeric value and a sparkline side by side. Both draw the gauge
 * through paintGaugeStack and colour values with gaugeValueColor. Setters store a value and
 * repaint, and those that change the speedometer's height also call updateGeometry. Frame helpers
 * are shared by layout and painting so both agree on positions.
 */
#include "views/live/GaugeCards.h"

#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/live/StrainGauge.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace alignetta {
namespace {

QFont titleFont() { return kit::font(kit::TextStyle::caption, QFont::DemiBold); }
QFont subtitleFont() { return kit::font(kit::TextStyle::caption2, QFont::Medium); }

// Height of `text` wrapped to `width` in `font`.
qreal wrappedHeight(const QFont& font, const QString& text, qreal width) {
    // The 1000 px tall bound leaves the height to the wrapping alone; the flags match how the text
    // is drawn.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1000), Qt::TextWordWrap | Qt::AlignHCenter, text)
        .height();
}

// The top of an item `itemHeight` high centred in `row`, never above the row.
qreal centredTop(const QRectF& row, qreal itemHeight) {
    // Example: row top 30, height 60, item 76 gives max(0, −8) = 0, so the top is 30 and a taller
    // item overflows downward.
    return row.top() + std::max<qreal>(0, (row.height() - itemHeight) / 2);
}

}  // namespace

// ---- SpeedometerCardView ----------------------------------------------------

SpeedometerCardView::SpeedometerCardView(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    // Layouts ask heightForWidth, though the height depends only on compactScale and the subtitle,
    // not on the width.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(title);
}

void SpeedometerCardView::setScore(std::optional<double> score) {
    // An unchanged score, including two empty ones, skips the repaint.
    if (score_ == score) return;
    score_ = score;
    update();
}

void SpeedometerCardView::setSubtitle(std::optional<QString> subtitle) {
    if (subtitle_ == subtitle) return;
    subtitle_ = std::move(subtitle);
    // A subtitle changes the card's height, so the layout must query it again.
    updateGeometry();
    update();
}

void SpeedometerCardView::setCompactScale(qreal scale) {
    compactScale_ = scale;
    updateGeometry();
    update();
}

void SpeedometerCardView::setThresholdMarkers(std::vector<double> markers) {
    markers_ = std::move(markers);
    update();
}

void SpeedometerCardView::setGaugeLineWidth(qreal width) {
    lineWidth_ = width;
    update();
}

QRectF SpeedometerCardView::gaugeFrame() const {
    // The gauge is 112×72 at scale 1, centred horizontally, below 2 px of padding, the title and a
    // 4 px gap.
    const qreal w = 112 * compactScale_;
    const qreal h = 72 * compactScale_;
    return {(width() - w) / 2, 2 + titleHeight + 4, w, h};
}

qreal SpeedometerCardView::subtitleHeight() const {
    if (!subtitle_) return 0;
    // At least 14 px even for one short line, wrapped at the same 92×scale width the text is drawn
    // at.
    return std::max<qreal>(14, wrappedHeight(subtitleFont(), *subtitle_, 92 * compactScale_));
}

int SpeedometerCardView::heightForWidth(int) const {
    // Padding, title, gap, gauge and bottom padding, plus a 4 px gap and the subtitle when one is
    // set; the width argument is ignored.
    qreal height = 2 + titleHeight + 4 + 72 * compactScale_ + 2;
    if (subtitle_) height += 4 + subtitleHeight();
    return int(std::ceil(height));
}

// The gauge width plus 12 for the 6 px side margins of the content rect; example: scale 0.5 gives
// 68.
QSize SpeedometerCardView::sizeHint() const { return {int(std::ceil(112 * compactScale_ + 12)), heightForWidth(0)}; }
QSize SpeedometerCardView::minimumSizeHint() const { return sizeHint(); }

void SpeedometerCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF content = QRectF(rect()).adjusted(6, 2, -6, -2);

    painter.setFont(titleFont());
    painter.setPen(kit::colors::secondaryLabel);
    painter.drawText(QRectF(content.left(), content.top(), content.width(), titleHeight),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, title_);

    const QRectF gauge = gaugeFrame();
    paintGaugeStack(painter, gauge, score_, markers_, lineWidth_);
    const GaugeBandLabel band = gaugeBandLabel(score_);
    // The band label supplies its own pixel size.
    painter.setFont(kit::font(band.pixelSize, QFont::Bold, kit::FontDesign::rounded));
    painter.setPen(gaugeValueColor(score_));
    painter.drawText(gauge, Qt::AlignCenter, band.text);

    if (subtitle_) {
        const qreal w = 92 * compactScale_;
        painter.setFont(subtitleFont());
        painter.setPen(kit::colors::secondaryLabel);
        painter.drawText(QRectF((width() - w) / 2, gauge.bottom() + 4, w, subtitleHeight()),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, *subtitle_);
    }
}

// ---- PostureStrainCardView ----------------------------------------------------

QString strainGaugeValueText(std::optional<double> score) {
    // No score shows "--"; otherwise the clamped score is printed with %.0f, so a clamped 72.6
    // shows as 73.
    if (!score) return QStringLiteral("--");
    return QString::asprintf("%.0f", clampedScore(*score));
}

PostureStrainCardView::PostureStrainCardView(QWidget* parent) : kit::LiveCardWidget(parent) {
    setAccessibleName(QStringLiteral("Posture Strain"));
}

void PostureStrainCardView::setScore(std::optional<double> score) {
    // Unlike the speedometer card, every call repaints, even with an equal score.
    score_ = score;
    update();
}

void PostureStrainCardView::setHistory(std::vector<LivePostureStrainPoint> history) {
    history_ = std::move(history);
    update();
}

void PostureStrainCardView::setCompactLayout(bool compact) {
    compact_ = compact;
    // Changes the paddings and gauge size used by each frame helper; only a repaint follows.
    update();
}

void PostureStrainCardView::setThresholdMarkers(std::vector<double> markers) {
    markers_ = std::move(markers);
    update();
}

void PostureStrainCardView::setGaugeLineWidth(qreal width) {
    lineWidth_ = width;
    update();
}

// No repaint is requested; the time is used at the next paint, and an invalid time means the
// current UTC time.
void PostureStrainCardView::setNow(QDateTime now) { now_ = std::move(now); }

QFont PostureStrainCardView::valueFont(bool compact) {
    return kit::font(compact ? 26 : 28, QFont::Bold, kit::FontDesign::rounded);
}

QFont PostureStrainCardView::unitFont() { return kit::font(kit::TextStyle::caption2); }

QRectF PostureStrainCardView::rowFrame() const {
    // Everything under the title, down to the bottom padding.
    const qreal side = compact_ ? 12 : 14;
    // Top padding 10, the 18 px title and a 5 or 7 px gap: 33 compact, 35 otherwise.
    const qreal top = 10 + 18 + (compact_ ? 5 : 7);
    // Clamped at zero so a very small card yields an empty row rather than a negative size.
    return {side, top, std::max<qreal>(0, width() - 2 * side), std::max<qreal>(0, height() - 10 - top)};
}

QRectF PostureStrainCardView::gaugeFrame() const {
    const QRectF row = rowFrame();
    // The gauge sits at the row's left edge, centred vertically in it.
    const QSizeF size = compact_ ? QSizeF(104, 68) : QSizeF(116, 76);
    return {QPointF(row.left(), centredTop(row, size.height())), size};
}

QRectF PostureStrainCardView::sparklineFrame() const {
    const QRectF row = rowFrame();
    // Runs from a gap after the gauge to the row's right edge. Example: not compact, width 300:
    // gauge right 130, left 144, row right 286, width 142.
    const qreal left = gaugeFrame().right() + (compact_ ? 10 : 14);
    const qreal height = compact_ ? 66 : 78;
    return {left, centredTop(row, height), std::max<qreal>(0, row.right() - left), height};
}

void PostureStrainCardView::paintEvent(QPaintEvent* event) {
    // The card background is painted first; this painter draws on top of it.
    kit::LiveCardWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const qreal side = compact_ ? 12 : 14;

    painter.setFont(kit::font(kit::TextStyle::caption, QFont::DemiBold));
    painter.setPen(kit::colors::secondaryLabel);
    painter.drawText(QRectF(side, 10, width() - 2 * side, 18), Qt::AlignHCenter | Qt::AlignTop,
                     QStringLiteral("Posture Strain"));

    const QRectF gauge = gaugeFrame();
    paintGaugeStack(painter, gauge, score_, markers_, lineWidth_);
    // Value over "/ 100", the pair centred in the gauge, 2 pt apart.
    const QFont value = valueFont(compact_);
    const QFont unit = unitFont();
    // Example, not compact: the 28 px value gives a 33.6 box and the 10 px unit 12, so the pair is
    // 47.6 tall and starts 23.8 above the gauge centre.
    const qreal valueHeight = kit::tightLineHeight(value.pixelSize());
    const qreal unitHeight = kit::tightLineHeight(unit.pixelSize());
    const qreal top = gauge.center().y() - (valueHeight + 2 + unitHeight) / 2;
    painter.setFont(value);
    painter.setPen(gaugeValueColor(score_));
    painter.drawText(QRectF(gauge.left(), top, gauge.width(), valueHeight), Qt::AlignCenter,
                     strainGaugeValueText(score_));
    painter.setFont(unit);
    painter.setPen(kit::colors::secondaryLabel);
    painter.drawText(QRectF(gauge.left(), top + valueHeight + 2, gauge.width(), unitHeight), Qt::AlignCenter,
                     QStringLiteral("/ 100"));

    const QRectF spark = sparklineFrame();
    // With no room left beside the gauge, the sparkline is skipped.
    if (spark.width() > 0) {
        SparklineContent content{history_, score_, gaugeValueColor(score_),
                                 now_.isValid() ? now_ : QDateTime::currentDateTimeUtc()};
        paintPostureStrainSparkline(painter, spark, content);
    }
}

}  // namespace alignetta
