/*
 * Builds the summary block from three widgets. SummaryMetricRow paints a label on the left and a
 * value on the right. StrainDistributionBar paints a caption, a rounded track filled with green,
 * yellow and red segments, and a three-entry legend. PeriodSummarySection stacks a heading and
 * these widgets in a vertical layout over a rounded plate. Data enters through setStats:
 * PeriodSummaryTexts::of formats the row strings and the bar receives the raw percentages, so the
 * bar works out its own legend texts and segment widths.
 */
#include "views/history/PeriodSummarySection.h"

#include "views/history/UnifiedHistoryBarChart.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace alignetta {

namespace {

constexpr qreal kTrackHeight = 14;
constexpr qreal kTrackRadius = 6;
constexpr qreal kDistributionSpacing = 6;
constexpr qreal kLegendFontSize = 9;

QFont headingFont() { return kit::font(kit::TextStyle::subheadline, QFont::DemiBold); }

QFont valueFont() { return kit::font(kit::TextStyle::body, QFont::DemiBold); }

qreal lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

}  // namespace

// ---- SummaryMetricRow ---------------------------------------------------

SummaryMetricRow::SummaryMetricRow(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SummaryMetricRow::setValue(const QString& value) {
    value_ = value;
    // Screen readers get the label and the value together as one string, for example "Average
    // Posture Strain: 42".
    setAccessibleName(label_ + QStringLiteral(": ") + value);
    update();
}

QSize SummaryMetricRow::sizeHint() const {
    // The row is as tall as the taller of the regular label line and the semibold value line.
    const qreal height = std::max(lineHeight(kit::font(kit::TextStyle::subheadline)), lineHeight(valueFont()));
    return {300, int(std::ceil(height))};
}

void SummaryMetricRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont value = valueFont();
    // The value is measured first so the label's box can stop 8 points short of it. Example: width
    // 300 and a value 20 wide leave the label 272.
    const qreal valueWidth = QFontMetricsF(value).horizontalAdvance(value_);
    painter.setFont(value);
    painter.setPen(kit::colors::label);
    painter.drawText(QRectF(rect()), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, value_);
    painter.setFont(kit::font(kit::TextStyle::subheadline));
    painter.setPen(kit::colors::secondaryLabel);
    // Clamped at 0 for when the value alone is wider than the row.
    painter.drawText(QRectF(0, 0, std::max(0.0, width() - valueWidth - 8), height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label_);
}

// ---- StrainDistributionBar ----------------------------------------------

StrainDistributionBar::StrainDistributionBar(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StrainDistributionBar::setShares(double lowPercent, double moderatePercent, double highPercent) {
    low_ = lowPercent;
    moderate_ = moderatePercent;
    high_ = highPercent;
    // Reuses PeriodSummaryTexts only for its three legend strings; the other fields passed in do
    // not reach anything this widget paints.
    texts_ = PeriodSummaryTexts::of({0, low_, moderate_, high_, StrainMetricType::forwardHeadLean});
    setAccessibleName(texts_.lowLegend + QStringLiteral(", ") + texts_.moderateLegend + QStringLiteral(", ") +
                      texts_.highLegend);
    update();
}

QRectF StrainDistributionBar::trackRect() const {
    // The track sits one subheadline line plus a 6-point gap below the top, under the caption.
    const qreal top = lineHeight(kit::font(kit::TextStyle::subheadline)) + kDistributionSpacing;
    return QRectF(0, top, width(), kTrackHeight);
}

QSize StrainDistributionBar::sizeHint() const {
    // The legend's height depends only on the font size and not on the label, so a sample item is
    // enough to measure it.
    const qreal legend = HistoryLegendItem{Qt::green, QStringLiteral("Low"), kLegendFontSize}.height();
    // Caption line, 6-point gap, 14-point track, 6-point gap, then the legend row, which matches
    // the positions used in paintEvent.
    const qreal height = lineHeight(kit::font(kit::TextStyle::subheadline)) + kDistributionSpacing + kTrackHeight +
                         kDistributionSpacing + legend;
    return {300, int(std::ceil(height))};
}

void StrainDistributionBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont caption = kit::font(kit::TextStyle::subheadline);
    painter.setFont(caption);
    painter.setPen(kit::colors::secondaryLabel);
    painter.drawText(QRectF(0, 0, width(), lineHeight(caption)), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("% of time by strain"));

    const QRectF track = trackRect();
    const QPainterPath shape = kit::roundedRectPath(track, kTrackRadius);
    // The whole track is tinted first, so whatever the shares leave unfilled still shows as track.
    kit::fillPath(painter, shape, kit::withOpacity(kit::colors::secondaryLabel, 0.12));
    // Example: track 300 wide with shares 43, 0 and 57 gives segments of 129, 0 and 171.
    const StrainDistributionSegments segments = StrainDistributionSegments::of(track.width(), low_, moderate_, high_);
    painter.save();
    // The segments are plain rectangles. Clipping to the rounded shape gives the outer ends their
    // rounded corners and cuts off anything past the track's end. restore removes the clip before
    // the legend is drawn.
    painter.setClipPath(shape);
    qreal x = track.left();
    const std::pair<qreal, QColor> parts[] = {{segments.low, kit::colors::systemGreen},
                                              {segments.moderate, kit::colors::systemYellow},
                                              {segments.high, kit::colors::systemRed}};
    // Segments are laid end to end, and a zero-width segment leaves x where it was.
    for (const auto& [segmentWidth, color] : parts) {
        painter.fillRect(QRectF(x, track.top(), segmentWidth, track.height()), color);
        x += segmentWidth;
    }
    painter.restore();

    // Three entries with flexible space between: first at the left edge, last
    // at the right edge, the middle one centred in the space left.
    const HistoryLegendItem items[] = {{kit::colors::systemGreen, texts_.lowLegend, kLegendFontSize},
                                       {kit::colors::systemYellow, texts_.moderateLegend, kLegendFontSize},
                                       {kit::colors::systemRed, texts_.highLegend, kLegendFontSize}};
    const qreal legendCenter = track.bottom() + kDistributionSpacing + items[0].height() / 2;
    // The gap is half of the width the three items leave over, but at least 8. Example: width 300
    // with items 50, 70 and 60 wide leaves 120, so the gap is 60 and the items start at 0, 110 and
    // 240, with the last one ending at 300. When the row is narrower than that, the last item runs
    // past the right edge.
    const qreal gap = std::max(8.0, (width() - items[0].width() - items[1].width() - items[2].width()) / 2);
    qreal legendX = 0;
    for (const HistoryLegendItem& item : items) {
        item.paint(painter, legendX, legendCenter);
        legendX += item.width() + gap;
    }
}

// ---- PeriodSummarySection -----------------------------------------------

PeriodSummarySection::PeriodSummarySection(QWidget* parent)
    : QWidget(parent),
      average_(new SummaryMetricRow(QStringLiteral("Average Posture Strain"), this)),
      distribution_(new StrainDistributionBar(this)),
      strainType_(new SummaryMetricRow(QStringLiteral("Most common strain type"), this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* heading = new QLabel(QStringLiteral("Summary"), this);
    // Plain text, so the heading is never read as rich text.
    heading->setTextFormat(Qt::PlainText);
    heading->setFont(headingFont());
    QPalette palette = heading->palette();
    palette.setColor(QPalette::WindowText, kit::colors::secondaryLabel);
    heading->setPalette(palette);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(heading);
    layout->addWidget(average_);
    layout->addWidget(distribution_);
    layout->addWidget(strainType_);
    // Fills the rows and the bar from a default-constructed stats value, so they have text before
    // the first real setStats call.
    setStats({});
}

void PeriodSummarySection::setStats(const PeriodHistoryStats& stats) {
    const PeriodSummaryTexts texts = PeriodSummaryTexts::of(stats);
    average_->setValue(texts.averageStrain);
    distribution_->setShares(stats.lowPercent, stats.moderatePercent, stats.highPercent);
    strainType_->setValue(texts.dominantStrainType);
}

void PeriodSummarySection::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the plate is painted here; the child widgets in the layout paint over it.
    kit::fillRoundedRect(painter, QRectF(rect()), 12, kit::withOpacity(kit::colors::secondaryLabel, 0.06));
}

}  // namespace alignetta
