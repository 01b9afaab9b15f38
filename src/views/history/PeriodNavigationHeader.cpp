/*
 * Paints a two-line period title on the left and keeps the previous and next chevron buttons
 * pinned to the right edge, passing their clicks on as previousClicked and nextClicked. setTexts
 * stores both lines, updates the accessible name and repaints. setCanGoForward only enables or
 * disables the next button. resizeEvent places the buttons, and paintEvent reads the previous
 * button's x to know how wide the text may run, so text layout depends on the geometry set in
 * resizeEvent.
 */
#include "views/history/PeriodNavigationHeader.h"

#include "views/kit/SymbolButton.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace alignetta {

namespace {

constexpr qreal kTextSpacing = 2;
// Gap between the two chevron buttons in resizeEvent; the 8-point gap before the text in
// paintEvent is a separate literal.
constexpr qreal kChevronSpacing = 8;
// The headline font's size: the chevrons are drawn at it.
constexpr qreal kChevronSize = 13;

QFont titleFont() { return kit::font(kit::TextStyle::subheadline, QFont::DemiBold); }

QFont subtitleFont() { return kit::font(kit::TextStyle::title3, QFont::DemiBold); }

}  // namespace

PeriodNavigationHeader::PeriodNavigationHeader(QWidget* parent)
    : QWidget(parent),
      previous_(new kit::SymbolButton(kit::Symbol::chevronLeft, kChevronSize, QStringLiteral("Previous period"), this)),
      next_(new kit::SymbolButton(kit::Symbol::chevronRight, kChevronSize, QStringLiteral("Next period"), this)) {
    // The vertical policy is fixed, so the height always comes from sizeHint.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(previous_, &QAbstractButton::clicked, this, &PeriodNavigationHeader::previousClicked);
    connect(next_, &QAbstractButton::clicked, this, &PeriodNavigationHeader::nextClicked);
}

void PeriodNavigationHeader::setTexts(const QString& title, const QString& subtitle) {
    title_ = title;
    subtitle_ = subtitle;
    setAccessibleName(title + QLatin1Char(' ') + subtitle);
    update();
}

// Only the next button changes; nothing here ever disables the previous one.
void PeriodNavigationHeader::setCanGoForward(bool canGoForward) { next_->setEnabled(canGoForward); }

QSize PeriodNavigationHeader::sizeHint() const {
    // Two text lines with a 2-point gap between them; if the chevron button is taller than the
    // text block, the button's height wins.
    const qreal textHeight =
        QFontMetricsF(titleFont()).height() + kTextSpacing + QFontMetricsF(subtitleFont()).height();
    const qreal height = std::max(textHeight, qreal(previous_->sizeHint().height()));
    return {400, int(std::ceil(height))};
}

// Width may shrink to 0 while the height stays at the hint; the text area narrows first.
QSize PeriodNavigationHeader::minimumSizeHint() const { return {0, sizeHint().height()}; }

void PeriodNavigationHeader::resizeEvent(QResizeEvent*) {
    // Both buttons take next_'s size hint. Example: width 400 and button 24 wide put next at x 376
    // and previous at 376 - 8 - 24 = 344.
    const QSize button = next_->sizeHint();
    const int y = (height() - button.height()) / 2;
    next_->setGeometry(width() - button.width(), y, button.width(), button.height());
    previous_->setGeometry(next_->x() - int(kChevronSpacing) - button.width(), y, button.width(), button.height());
}

void PeriodNavigationHeader::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Text stops 8 points before the previous button, so with previous at 344 the text is 336
    // wide; the width is clamped to 0 when the button sits at x 8 or less.
    const qreal textWidth = std::max(0, previous_->x() - 8);
    const qreal titleHeight = QFontMetricsF(titleFont()).height();
    const qreal subtitleHeight = QFontMetricsF(subtitleFont()).height();
    // Centres the whole two-line block vertically, so the title is drawn above the middle and the
    // subtitle below it.
    const qreal top = (height() - (titleHeight + kTextSpacing + subtitleHeight)) / 2;
    painter.setFont(titleFont());
    painter.setPen(kit::colors::secondaryLabel);
    painter.drawText(QRectF(0, top, textWidth, titleHeight), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     title_);
    painter.setFont(subtitleFont());
    painter.setPen(kit::colors::label);
    painter.drawText(QRectF(0, top + titleHeight + kTextSpacing, textWidth, subtitleHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, subtitle_);
}

}  // namespace alignetta
