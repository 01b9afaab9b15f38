/*
 * Draws a fixed-height card in two stacked parts: a rounded plate with a chart symbol, centred
 * wrapped copy and a Sign In button, and below it a plain rounded placeholder. messageLayout
 * computes the symbol, text and button rectangles from the current width. resizeEvent uses it to
 * place the real button, and paintEvent uses it to draw the symbol and text, so the two agree. A
 * click on the button is forwarded as signInRequested.
 */
#include "views/history/LockedHistoryTrendCard.h"

#include "views/kit/PlateButton.h"
#include "views/kit/Shapes.h"
#include "views/kit/Symbols.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace alignetta {

namespace {

constexpr qreal kMessagePadding = 24;
constexpr qreal kMessageSpacing = 12;
constexpr qreal kSymbolSize = 24;
constexpr int kButtonMinimumWidth = 140;

QFont copyFont() { return kit::font(kit::TextStyle::headline); }

// The 1000-point height only bounds the measurement; the returned height is that of the wrapped
// lines at this width.
QRectF wrappedTextBounds(const QString& text, qreal width) {
    return QFontMetricsF(copyFont()).boundingRect(QRectF(0, 0, width, 1000), Qt::AlignHCenter | Qt::TextWordWrap,
                                                  text);
}

}  // namespace

LockedHistoryTrendCard::LockedHistoryTrendCard(const QString& copy, QWidget* parent)
    : QWidget(parent),
      copy_(copy),
      signIn_(new kit::PlateButton(QStringLiteral("Sign In"), kit::Symbol::personCropCircleBadgePlus,
                                   kit::PlateStyle::filled(kit::colors::accent, 0.75, 1.0), this)) {
    // The height is fixed at the sizeHint value, whatever the width.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(copy);
    connect(signIn_, &QAbstractButton::clicked, this, &LockedHistoryTrendCard::signInRequested);
}

QSize LockedHistoryTrendCard::sizeHint() const { return {480, kPlateHeight + kSpacing + kPlaceholderHeight}; }

// The width may shrink to zero, but the height never drops below the plate, the spacing and the
// placeholder.
QSize LockedHistoryTrendCard::minimumSizeHint() const { return {0, sizeHint().height()}; }

LockedHistoryTrendCard::MessageLayout LockedHistoryTrendCard::messageLayout() const {
    // Kept at least 1, so a widget narrower than both paddings still gets a positive wrap width.
    const qreal textWidth = std::max(1.0, width() - 2 * kMessagePadding);
    const QRectF text = wrappedTextBounds(copy_, textWidth);
    // The button is at least kButtonMinimumWidth wide, wider if its own hint asks for more.
    const QSize button(std::max(kButtonMinimumWidth, signIn_->sizeHint().width()), signIn_->sizeHint().height());
    const qreal total = kSymbolSize + kMessageSpacing + text.height() + kMessageSpacing + button.height();
    // Centres the column of symbol, text and button vertically in the plate. Example: text 40 high
    // and a 30-point button give 24 + 12 + 40 + 12 + 30 = 118. Copy taller than the plate makes
    // top negative.
    const qreal top = (kPlateHeight - total) / 2;
    const qreal centerX = width() / 2.0;
    MessageLayout layout;
    layout.symbol = QRectF(centerX - kSymbolSize / 2, top, kSymbolSize, kSymbolSize);
    layout.text = QRectF(kMessagePadding, layout.symbol.bottom() + kMessageSpacing, textWidth, text.height());
    // Rounded to whole pixels because widget geometry is integral.
    layout.button = QRect(int(std::round(centerX - button.width() / 2.0)),
                          int(std::round(layout.text.bottom() + kMessageSpacing)), button.width(), button.height());
    return layout;
}

void LockedHistoryTrendCard::resizeEvent(QResizeEvent*) { signIn_->setGeometry(messageLayout().button); }

void LockedHistoryTrendCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half a pixel so the 1-pixel stroke falls on pixel centres and stays inside the
    // widget.
    const QRectF plate(0.5, 0.5, width() - 1.0, kPlateHeight - 1.0);
    // Two translucent fills stacked on each other make the plate's tint.
    kit::fillRoundedRect(painter, plate, 14, kit::withOpacity(kit::colors::secondaryLabel, 0.08));
    kit::fillRoundedRect(painter, plate, 14, kit::withOpacity(kit::colors::systemGray, 0.22));
    kit::strokeRoundedRect(painter, plate, 14, kit::white(0.08), 1);

    const MessageLayout layout = messageLayout();
    kit::paintSymbol(painter, kit::Symbol::chartBarXaxis, layout.symbol, kit::colors::secondaryLabel);
    painter.setFont(copyFont());
    painter.setPen(kit::colors::label);
    painter.drawText(layout.text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, copy_);

    // The placeholder starts kSpacing below the plate and spans the full width.
    const QRectF placeholder(0, kPlateHeight + kSpacing, width(), kPlaceholderHeight);
    kit::fillRoundedRect(painter, placeholder, 12, kit::withOpacity(kit::colors::secondaryLabel, 0.06));
    kit::fillRoundedRect(painter, placeholder, 12, kit::withOpacity(kit::colors::systemGray, 0.18));
}

}  // namespace alignetta
