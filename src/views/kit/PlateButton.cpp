/*
 * Implements the plate button. A style object picks fill, rim and scale from the pressed and
 * enabled state, and a layout helper places the optional symbol and the title as one centred line.
 * sizeHint and paintEvent measure the title with the same 13-point semibold font and add the same
 * symbol frame and gap, so the hinted width fits the painted label. Changing the style or
 * foreground only repaints; changing the symbol also updates geometry, because it changes the
 * width.
 */
#include "views/kit/PlateButton.h"

#include "views/kit/FocusRing.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace alignetta::kit {

namespace {

QFont titleFont() { return kit::font(PlateButton::kTitleSize, QFont::DemiBold); }

}  // namespace

PlateStyle PlateStyle::filled(QColor fillColor, qreal pressedOpacity, qreal idleOpacity) {
    PlateStyle style;
    style.kind_ = Kind::filled;
    style.fill_ = fillColor;
    style.pressedOpacity_ = pressedOpacity;
    style.idleOpacity_ = idleOpacity;
    return style;
}

PlateStyle PlateStyle::start() { return filled(colors::systemGreen, 0.7, 0.92); }

PlateStyle PlateStyle::translucent() {
    PlateStyle style;
    style.kind_ = Kind::translucent;
    return style;
}

PlateLook PlateStyle::look(bool pressed, bool enabled) const {
    if (kind_ == Kind::translucent) {
        if (!enabled) return {white(0.12), white(0.10), 1};
        // Translucent plates ignore fill_ entirely.
        return {white(pressed ? 0.24 : 0.18), white(0.16), pressed ? 0.99 : 1};
    }
    // Disabled plates ignore the pressed state and never shrink.
    if (!enabled) return {withOpacity(fill_, 0.35), white(0.10), 1};
    return {withOpacity(fill_, pressed ? pressedOpacity_ : idleOpacity_), white(pressed ? 0.16 : 0.24),
            pressed ? 0.99 : 1};
}

PlateLabelLayout PlateLabelLayout::compute(const QRectF& bounds, qreal titleWidth, bool hasSymbol) {
    // The label is centred as one unit: a 40-wide title with a symbol takes 40 + 16 + 7 = 63 and
    // starts 31.5 left of centre.
    const qreal width = titleWidth + (hasSymbol ? PlateButton::kSymbolFrameWidth + PlateButton::kSymbolGap : 0);
    const qreal left = bounds.center().x() - width / 2;
    const qreal centerY = bounds.center().y() - 0.5;
    const qreal lineHeight = QFontMetricsF(titleFont()).height();
    PlateLabelLayout layout;
    if (hasSymbol) {
        layout.symbol = QRectF(left, centerY - PlateButton::kSymbolSize / 2, PlateButton::kSymbolFrameWidth,
                               PlateButton::kSymbolSize);
    }
    // The title sits at the trailing end of the label box, so with a symbol it starts after the
    // frame and the gap.
    layout.title = QRectF(left + width - titleWidth, centerY - lineHeight / 2, titleWidth, lineHeight);
    return layout;
}

PlateButton::PlateButton(const QString& title, std::optional<Symbol> symbol, PlateStyle style, QWidget* parent)
    : QAbstractButton(parent), style_(style), symbol_(symbol) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    // TabFocus: the button takes focus from the keyboard only, never from a click.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PlateButton::setStyle(PlateStyle style) {
    style_ = style;
    update();
}

void PlateButton::setSymbol(std::optional<Symbol> symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

void PlateButton::setForeground(const QColor& color) {
    foreground_ = color;
    update();
}

QSize PlateButton::sizeHint() const {
    const qreal titleWidth = QFontMetricsF(titleFont()).horizontalAdvance(text());
    const qreal labelWidth = titleWidth + (symbol_ ? kSymbolFrameWidth + kSymbolGap : 0);
    // A 40-wide title with a symbol gives ceil(63 + 18) = 81 wide; the height is always 27.
    return QSize(int(std::ceil(labelWidth + 2 * kHorizontalPadding)), int(kControlHeight));
}

void PlateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PlateLook look = style_.look(isDown(), isEnabled());
    // The half-point inset puts the 1-point rim on pixel centres.
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Translating to the centre, scaling and translating back makes a pressed plate shrink to 0.99
    // in place rather than toward the top-left corner.
    painter.translate(bounds.center());
    painter.scale(look.scale, look.scale);
    painter.translate(-bounds.center());

    fillRoundedRect(painter, bounds, kCornerRadius, look.fill);
    strokeRoundedRect(painter, bounds, kCornerRadius, look.stroke, 1);

    const QFont title = titleFont();
    const PlateLabelLayout layout =
        PlateLabelLayout::compute(bounds, QFontMetricsF(title).horizontalAdvance(text()), symbol_.has_value());
    if (symbol_) paintSymbol(painter, *symbol_, layout.symbol, foreground_);
    painter.setFont(title);
    painter.setPen(foreground_);
    painter.drawText(layout.title, Qt::AlignCenter | Qt::TextSingleLine, text());
    // The focus ring is drawn just inside the plate, so it needs no room outside the widget.
    if (showsFocusRing(*this)) strokeRoundedRect(painter, bounds.adjusted(1, 1, -1, -1), kCornerRadius - 1, colors::accent, 2);
}

}  // namespace alignetta::kit
