#include "views/live/NeckLoadCard.h"

#include "views/kit/Shapes.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/live/LivePalette.h"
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
QFont badgeFont() { return kit::font(9, QFont::Bold); }

}  // namespace

NeckLoadBand neckLoadBand(std::optional<double> lbs) {
    // A value that is not a number says nothing about the load.
    if (!lbs || !std::isfinite(*lbs)) return {QStringLiteral("NO DATA"), kit::colors::secondaryLabel};
    if (*lbs < 20) return {QStringLiteral("LOW LOAD"), liveAccentGreen()};
    if (*lbs < 35) return {QStringLiteral("MODERATE LOAD"), kit::colors::systemYellow};
    return {QStringLiteral("HIGH LOAD"), kit::colors::systemRed};
}

QString neckLoadValueText(std::optional<double> lbs) {
    if (!lbs || !std::isfinite(*lbs)) return QStringLiteral("--");
    return QString::number(std::llround(*lbs));  // halves away from zero
}

qreal neckLoadValuePixelSize(const QString& text, qreal width) {
    return valueSize * kit::fittingScale(valueFont(valueSize), text, width, minimumValueScale);
}

NeckLoadCardView::NeckLoadCardView(QWidget* parent)
    : LiveCardWidget(parent), infoButton_(new menu::NeckLoadInfoButton(this)) {
    setAccessibleName(titleText());
}

void NeckLoadCardView::setLbs(std::optional<double> lbs) {
    if (lbs_ == lbs) return;
    lbs_ = lbs;
    update();
}

bool NeckLoadCardView::showingInfo() const { return infoButton_->showingInfo(); }

void NeckLoadCardView::resizeEvent(QResizeEvent*) {
    // The title and the button centred together in the header.
    const qreal titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(titleText());
    const QSize button = infoButton_->size();
    const qreal groupWidth = titleWidth + 5 + button.width();
    const qreal left = (width() - groupWidth) / 2;
    infoButton_->move(int(std::round(left + titleWidth + 5)), int(padY + (headerHeight - button.height()) / 2) - 2);
}

void NeckLoadCardView::paintEvent(QPaintEvent* event) {
    LiveCardWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF content = QRectF(rect()).adjusted(padX, padY, -padX, -padY);

    const qreal titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(titleText());
    painter.setFont(titleFont());
    painter.setPen(kit::colors::secondaryLabel);
    painter.drawText(QRectF(infoButton_->x() - 5 - titleWidth, content.top(), titleWidth, 14),
                     Qt::AlignLeft | Qt::AlignVCenter, titleText());

    qreal y = content.top() + headerHeight + spacing;
    const QString value = neckLoadValueText(lbs_);
    const qreal valueHeight = kit::tightLineHeight(valueSize);
    kit::drawFittedLine(painter, QRectF(content.left(), y, content.width(), valueHeight), value,
                        valueFont(valueSize), kit::colors::label, minimumValueScale, Qt::AlignCenter);
    y += valueHeight + 2;
    const QFont unitFont = kit::font(kit::TextStyle::caption);
    const qreal unitHeight = kit::tightLineHeight(unitFont.pixelSize());
    painter.setFont(unitFont);
    painter.setPen(kit::colors::secondaryLabel);
    painter.drawText(QRectF(content.left(), y, content.width(), unitHeight), Qt::AlignCenter,
                     QStringLiteral("lbs est."));
    y += unitHeight + spacing;

    const NeckLoadBand band = neckLoadBand(lbs_);
    const QFont font = badgeFont();
    const qreal textWidth = QFontMetricsF(font).horizontalAdvance(band.badge);
    const qreal badgeHeight = kit::tightLineHeight(font.pixelSize()) + 8;
    const QRectF badge((width() - textWidth - 28) / 2, y, textWidth + 28, badgeHeight);
    kit::strokePath(painter, kit::capsulePath(badge.adjusted(0.5, 0.5, -0.5, -0.5)),
                    kit::withOpacity(band.color, 0.85), 1);
    painter.setFont(font);
    painter.setPen(band.color);
    painter.drawText(badge, Qt::AlignCenter, band.badge);
}

}  // namespace alignetta
