/*
 * Paints a symbol as a clickable button: square at the symbol size plus 4 px padding on each side,
 * dimmed when disabled, faded while held down, with a focus ring on the outer box.
 */
#include "views/kit/SymbolButton.h"

#include "views/kit/FocusRing.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QPainter>

#include <cmath>

namespace alignetta::kit {

namespace {
constexpr qreal kPadding = 4;
}

SymbolButton::SymbolButton(Symbol symbol, qreal symbolSize, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), symbolSize_(symbolSize), color_(colors::label) {
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setCursor(Qt::PointingHandCursor);
    // Focus comes by Tab only, so a click does not take focus away from another control.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SymbolButton::setColor(const QColor& color) {
    color_ = color;
    update();
}

QSize SymbolButton::sizeHint() const {
    const int side = int(std::ceil(symbolSize_ + 2 * kPadding));
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor color = isEnabled() ? color_ : colors::tertiaryLabel;
    // Only an enabled button fades while held down; the disabled colour is used as it is.
    if (isEnabled() && isDown()) color = withOpacity(color, 0.6);
    const QRectF box(QPointF(0, 0), QSizeF(size()));
    paintSymbol(painter, symbol_, box.adjusted(kPadding, kPadding, -kPadding, -kPadding), color);
    if (showsFocusRing(*this)) strokeRoundedRect(painter, box.adjusted(1, 1, -1, -1), 4, withOpacity(colors::accent, 0.8), 1.5);
}

}  // namespace alignetta::kit
