/*
 * Paints four buttons for the sign-in overlay entirely by hand. Each paintEvent picks an opacity
 * from the enabled and pressed state, fills its own shape, and draws a white title or symbol on
 * it. Last, it strokes a 2-wide accent ring along that same shape when the kit reports the focus
 * ring should show. Size hints are the measured text plus fixed padding that matches the insets
 * used when painting. All four take focus only by Tab, never by click.
 */
#include "views/settings/SignInButtons.h"

#include "views/kit/FocusRing.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>

namespace alignetta::settings {

namespace {

QFont bodyFont() { return kit::font(kit::TextStyle::body); }

// The ring follows the button's own outline: a rounded rectangle, a capsule or a circle.
void paintFocus(QPainter& painter, const QWidget& widget, const QPainterPath& shape) {
    if (kit::showsFocusRing(widget)) kit::strokePath(painter, shape, QBrush(kit::withOpacity(kit::colors::accent, 0.8)), 2);
}

}  // namespace

// ---- WideStepButton -------------------------------------------------------------

WideStepButton::WideStepButton(kit::Symbol symbol, QBrush fill, qreal disabledOpacity, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), fill_(std::move(fill)), disabledOpacity_(disabledOpacity) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void WideStepButton::setFill(QBrush fill) {
    fill_ = std::move(fill);
    update();
}

// Width is title + 36 (18 per side) + 10 gap + 16 for the symbol. Height is the taller of title
// and symbol + 26 (13 above and below). A title 100 wide and 17 high gives 162 x 43.
QSize WideStepButton::sizeHint() const {
    const QFontMetricsF metrics(kit::font(14, QFont::DemiBold));
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 36 + 10 + 16)),
                 static_cast<int>(std::ceil(std::max<qreal>(metrics.height(), 16) + 26)));
}

void WideStepButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pressing dims to 0.85. A disabled button uses the caller's opacity whether pressed or not.
    painter.setOpacity(isEnabled() ? (isDown() ? 0.85 : 1.0) : disabledOpacity_);
    const QRectF frame = rect();
    const QPainterPath shape = kit::roundedRectPath(frame, 14);
    QBrush fill = fill_;
    // Only the stops survive. The gradient's own end points are replaced by a diagonal from the
    // top-left to the bottom-right corner, and a plain brush is used as given.
    if (fill.gradient()) {
        // Gradients are given in a unit box: stretch them over the button.
        QLinearGradient gradient(frame.topLeft(), frame.bottomRight());
        gradient.setStops(fill.gradient()->stops());
        fill = QBrush(gradient);
    }
    kit::fillPath(painter, shape, fill);
    // The same 18 x 13 insets as in sizeHint, so title and symbol fit the measured size.
    const QRectF content = frame.adjusted(18, 13, -18, -13);
    painter.setFont(kit::font(14, QFont::DemiBold));
    painter.setPen(Qt::white);
    painter.drawText(content, Qt::AlignLeft | Qt::AlignVCenter, text());
    // A 16 x 16 symbol flush with the content's right edge, centred vertically.
    kit::paintSymbol(painter, symbol_, QRectF(content.right() - 16, content.center().y() - 8, 16, 16), Qt::white);
    paintFocus(painter, *this, shape);
}

// ---- CapsuleTextButton --------------------------------------------------------------

CapsuleTextButton::CapsuleTextButton(const QString& title, qreal disabledOpacity, QWidget* parent)
    : QAbstractButton(parent), disabledOpacity_(disabledOpacity) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize CapsuleTextButton::sizeHint() const {
    const QFontMetricsF metrics(bodyFont());
    // 14 per side and 9 above and below the body-font text. Text 60 wide and 16 high gives 88 x
    // 34.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 28)),
                 static_cast<int>(std::ceil(metrics.height() + 18)));
}

void CapsuleTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A pressed capsule dims further than the wide button, to 0.8.
    painter.setOpacity(isEnabled() ? (isDown() ? 0.8 : 1.0) : disabledOpacity_);
    kit::fillCapsule(painter, rect(), kit::white(0.10));
    painter.setFont(bodyFont());
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, text());
    paintFocus(painter, *this, kit::capsulePath(rect()));
}

// ---- PlainTextButton -------------------------------------------------------------------

PlainTextButton::PlainTextButton(const QString& title, qreal opacity, QWidget* parent)
    : QAbstractButton(parent), opacity_(opacity) {
    setText(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

QSize PlainTextButton::sizeHint() const {
    const QFontMetricsF metrics(bodyFont());
    // Only 1 per side and 2 above and below: the button is little more than its text.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text()) + 2)),
                 static_cast<int>(std::ceil(metrics.height() + 4)));
}

void PlainTextButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(bodyFont());
    // There is no disabled look of its own. Pressing draws at 0.7 of the given opacity, so 0.6
    // becomes 0.42.
    painter.setPen(kit::white(isDown() ? opacity_ * 0.7 : opacity_));
    painter.drawText(rect(), Qt::AlignCenter, text());
    paintFocus(painter, *this, kit::roundedRectPath(rect(), 4));
}

// ---- OverlayCloseButton -------------------------------------------------------------------

OverlayCloseButton::OverlayCloseButton(QWidget* parent) : QAbstractButton(parent) {
    // With no text, the accessible name is what assistive tools read; the object name lets the
    // button be found by name.
    setObjectName(QStringLiteral("closeButton"));
    setAccessibleName(QStringLiteral("Close"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // Fixed at 26 x 26, the same as sizeHint, so no layout stretches the circle.
    setFixedSize(26, 26);
}

void OverlayCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = rect();
    QPainterPath circle;
    circle.addEllipse(frame);
    // Pressing lowers the circle from 0.72 to 0.55.
    kit::fillPath(painter, circle, kit::white(isDown() ? 0.55 : 0.72));
    // A 10 x 10 mark centred in the circle.
    kit::paintSymbol(painter, kit::Symbol::xmark, QRectF(frame.center().x() - 5, frame.center().y() - 5, 10, 10),
                     kit::black(0.8));
    paintFocus(painter, *this, circle);
}

}  // namespace alignetta::settings
