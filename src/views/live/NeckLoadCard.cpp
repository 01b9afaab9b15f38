/*
 * Shows an estimated neck load in pounds on a live card: a centred title with an info button, a
 * large rounded number, a unit line and a coloured badge. The free functions hold the rules, so
 * paintEvent and cardLayout compute the same result. neckLoadBand picks the badge text and colour,
 * neckLoadValueText the number, and neckLoadCardLayout stacks header, value, unit and badge from
 * top to bottom, giving the value font whatever height remains. resizeEvent positions the info
 * button, and paintEvent places the title from that position.
 */
#include "views/live/NeckLoadCard.h"

#include "views/kit/LivePalette.h"
#include "views/kit/Shapes.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/menu/MenuControls.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace alignetta {
namespace {

constexpr qreal padX = 12;
constexpr qreal padY = 10;
constexpr qreal headerHeight = 18;
constexpr qreal spacing = 8;
constexpr qreal valueSize = 40;
constexpr qreal minimumValueScale = 0.65;

QString titleText() { return QStringLiteral("Neck Load"); }
QFont titleFont() { return kit::font(kit::TextStyle::caption, QFont::DemiBold); }
QFont valueFont(qreal size) { return kit::font(size, QFont::Bold, kit::FontDesign::rounded); }
QFont badgeFont() { return kit::font(kit::TextStyle::caption2, QFont::Bold); }
QFont unitFont() { return kit::font(kit::TextStyle::caption); }

}  // namespace

NeckLoadBand neckLoadBand(std::optional<double> lbs) {
    // A value that is not a number says nothing about the load.
    if (!lbs || !std::isfinite(*lbs)) return {QStringLiteral("NO DATA"), kit::colors::secondaryLabel};
    // The band uses the raw value, not the rounded text: 19.6 shows "20" with LOW LOAD, and 34.5
    // shows "35" with MODERATE LOAD.
    if (*lbs < 20) return {QStringLiteral("LOW LOAD"), kit::liveAccentGreen()};
    if (*lbs < 35) return {QStringLiteral("MODERATE LOAD"), kit::colors::systemYellow};
    return {QStringLiteral("HIGH LOAD"), kit::colors::systemRed};
}

QString neckLoadValueText(std::optional<double> lbs) {
    if (!lbs || !std::isfinite(*lbs)) return QStringLiteral("--");
    return QString::number(std::llround(*lbs));  // halves away from zero
}

qreal neckLoadValuePixelSize(const QString& text, qreal width) {
    // The width-fitting size is 40 times a scale of at least 0.65, so it lies between 26 and 40.
    return valueSize * kit::fittingScale(valueFont(valueSize), text, width, minimumValueScale);
}

NeckLoadCardLayout neckLoadCardLayout(QSizeF size, const QString& value, const QString& badge) {
    const QRectF content = QRectF(QPointF(), size).adjusted(padX, padY, -padX, -padY);
    const qreal unitHeight = kit::tightLineHeight(unitFont().pixelSize());
    const QFont font = badgeFont();
    const qreal badgeHeight = kit::tightLineHeight(font.pixelSize()) + 8;
    // The badge has 14 points of padding left and right and 4 points above and below its text
    // line.
    const qreal badgeWidth = QFontMetricsF(font).horizontalAdvance(badge) + 28;

    // The value takes what the other lines leave; whole pixels, rounded down,
    // so the rounded font never outgrows its line.
    const qreal fixed = headerHeight + spacing + 2 + unitHeight + spacing + badgeHeight;
    // The line height for a 1-pixel font acts as a per-pixel rate, so dividing the free height by
    // it gives the largest pixel size whose line fits.
    const qreal linePerPixel = kit::tightLineHeight(1);
    const qreal forHeight = (content.height() - fixed) / linePerPixel;
    const qreal smallest = valueSize * minimumValueScale;
    // If the width allows 40 and the height allows 33.7, the value gets 33; if the height allows
    // only 20, the floor of 26 wins.
    const qreal pixelSize =
        std::max(smallest, std::floor(std::min(neckLoadValuePixelSize(value, content.width()), forHeight)));

    NeckLoadCardLayout layout;
    layout.header = QRectF(content.left(), content.top(), content.width(), headerHeight);
    qreal y = layout.header.bottom() + spacing;
    layout.valuePixelSize = pixelSize;
    layout.value = QRectF(content.left(), y, content.width(), kit::tightLineHeight(pixelSize));
    y = layout.value.bottom() + 2;
    layout.unit = QRectF(content.left(), y, content.width(), unitHeight);
    y = layout.unit.bottom() + spacing;
    // The badge is centred on the whole card width; the padding is symmetric, so this is also the
    // content's centre.
    layout.badge = QRectF((size.width() - badgeWidth) / 2, y, badgeWidth, badgeHeight);
    return layout;
}

NeckLoadCardView::NeckLoadCardView(QWidget* parent)
    : kit::LiveCardWidget(parent), infoButton_(new menu::NeckLoadInfoButton(this)) {
    setAccessibleName(titleText());
}

void NeckLoadCardView::setLbs(std::optional<double> lbs) {
    // Equal values, or both empty, leave the card unpainted.
    if (lbs_ == lbs) return;
    lbs_ = lbs;
    update();
}

bool NeckLoadCardView::showingInfo() const { return infoButton_->showingInfo(); }

NeckLoadCardLayout NeckLoadCardView::cardLayout() const {
    // It takes the same inputs that paintEvent uses, so callers get the rectangles that were
    // drawn.
    return neckLoadCardLayout(size(), neckLoadValueText(lbs_), neckLoadBand(lbs_).badge);
}

void NeckLoadCardView::resizeEvent(QResizeEvent*) {
    // The title and the button centred together in the header.
    const qreal titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(titleText());
    const QSize button = infoButton_->size();
    const qreal groupWidth = titleWidth + 5 + button.width();
    const qreal left = (width() - groupWidth) / 2;
    // The title and button form one group with a 5-point gap, centred across the card. The button
    // is centred in the header's height below padY, then raised 2 points.
    infoButton_->move(int(std::round(left + titleWidth + 5)), int(padY + (headerHeight - button.height()) / 2) - 2);
}

void NeckLoadCardView::paintEvent(QPaintEvent* event) {
    // The base card background is painted before anything else.
    kit::LiveCardWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const NeckLoadBand band = neckLoadBand(lbs_);
    const QString value = neckLoadValueText(lbs_);
    const NeckLoadCardLayout layout = neckLoadCardLayout(size(), value, band.badge);

    const qreal titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(titleText());
    painter.setFont(titleFont());
    painter.setPen(kit::colors::secondaryLabel);
    // The title is placed to end 5 points left of the button, so it follows wherever resizeEvent
    // put the button.
    painter.drawText(QRectF(infoButton_->x() - 5 - titleWidth, layout.header.top(), titleWidth, 14),
                     Qt::AlignLeft | Qt::AlignVCenter, titleText());

    // Sized for the height already; a value still too wide shrinks to 26 before it is cut.
    kit::drawFittedLine(painter, layout.value, value, valueFont(layout.valuePixelSize), kit::colors::label,
                        valueSize * minimumValueScale / layout.valuePixelSize, Qt::AlignCenter);
    painter.setFont(unitFont());
    painter.setPen(kit::colors::secondaryLabel);
    painter.drawText(layout.unit, Qt::AlignCenter, QStringLiteral("lbs est."));

    // The badge outline is inset by half a pixel and drawn in the band colour at 0.85 opacity,
    // while the badge text uses the full colour.
    kit::strokePath(painter, kit::capsulePath(layout.badge.adjusted(0.5, 0.5, -0.5, -0.5)),
                    kit::withOpacity(band.color, 0.85), 1);
    painter.setFont(badgeFont());
    painter.setPen(band.color);
    painter.drawText(layout.badge, Qt::AlignCenter, band.badge);
}

}  // namespace alignetta
