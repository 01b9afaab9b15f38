#include "views/menu/MenuControls.h"

#include "views/kit/Symbols.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace alignetta::menu {

void paintMenuSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color) {
    if (auto symbol = kit::symbolNamed(name)) kit::paintSymbol(painter, *symbol, box, color);
}

// ---- PlateButton -------------------------------------------------------------

PlateButton::PlateButton(QWidget* parent) : QAbstractButton(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void PlateButton::setLook(const ControlLabelModel& label, PlateStyle style, qreal labelOpacity) {
    label_ = label;
    style_ = style;
    labelOpacity_ = labelOpacity;
    setText(label.title);
    updateGeometry();
    update();
}

QSize PlateButton::sizeHint() const {
    const QFontMetricsF fm(kit::font(metrics::titleFontSize, QFont::DemiBold));
    const qreal width = metrics::iconFrameWidth + metrics::iconTitleGap + fm.horizontalAdvance(label_.title) +
                        2 * metrics::platePaddingHorizontal;
    return {int(std::ceil(width)), metrics::controlHeight};
}

void PlateButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PlateLook look = plateLook(style_, isEnabled(), isDown());

    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.translate(bounds.center());
    painter.scale(look.scale, look.scale);
    painter.translate(-bounds.center());

    QPainterPath plate;
    plate.addRoundedRect(bounds, metrics::plateCornerRadius, metrics::plateCornerRadius);
    painter.fillPath(plate, look.fill);
    painter.setPen(QPen(look.stroke, 1));
    painter.drawPath(plate);

    // Symbol in a 16-wide frame, 7 apart from the title, the pair centred and
    // lifted by half a point.
    const QFont titleFont = kit::font(metrics::titleFontSize, QFont::DemiBold);
    const QFontMetricsF fm(titleFont);
    const qreal titleWidth = fm.horizontalAdvance(label_.title);
    const qreal contentWidth = metrics::iconFrameWidth + metrics::iconTitleGap + titleWidth;
    const qreal left = bounds.center().x() - contentWidth / 2;
    const qreal centreY = bounds.center().y() + metrics::labelOffsetY;
    const QColor ink = kit::white(labelOpacity_);

    paintMenuSymbol(painter, label_.symbol,
                    QRectF(left + (metrics::iconFrameWidth - metrics::iconFontSize) / 2.0,
                           centreY - metrics::iconFontSize / 2.0, metrics::iconFontSize, metrics::iconFontSize),
                    ink);
    painter.setFont(titleFont);
    painter.setPen(ink);
    painter.drawText(QRectF(left + metrics::iconFrameWidth + metrics::iconTitleGap, centreY - fm.height() / 2,
                            titleWidth + 1, fm.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label_.title);
}

// ---- LinkButton --------------------------------------------------------------

LinkButton::LinkButton(const QString& title, const QString& symbol, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), color_(color) {
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

QSize LinkButton::sizeHint() const {
    const QFontMetricsF fm(kit::font(kit::TextStyle::body));
    return {int(std::ceil(fm.horizontalAdvance(text()) + 24)), int(std::ceil(fm.height())) + 6};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = kit::font(kit::TextStyle::body);
    const QColor ink = isDown() ? kit::withOpacity(color_, 0.6) : color_;
    const qreal symbolSize = font.pixelSize();
    const qreal centreY = height() / 2.0;
    paintMenuSymbol(painter, symbol_, QRectF(0, centreY - symbolSize / 2, symbolSize, symbolSize), ink);
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(QRectF(symbolSize + 6, 0, width() - symbolSize - 6, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text());
}

// ---- StatusRow ---------------------------------------------------------------

StatusRow::StatusRow(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StatusRow::setModel(const StatusRowModel& model) {
    model_ = model;
    update();
}

QSize StatusRow::sizeHint() const {
    const QFontMetricsF fm(kit::font(kit::TextStyle::caption));
    return {int(std::ceil(metrics::statusDotSize + 8 + fm.horizontalAdvance(model_.text))), int(std::ceil(fm.height()))};
}

void StatusRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal centreY = height() / 2.0;
    painter.setPen(Qt::NoPen);
    painter.setBrush(model_.dotColor);
    painter.drawEllipse(QRectF(0, centreY - metrics::statusDotSize / 2.0, metrics::statusDotSize, metrics::statusDotSize));
    painter.setFont(kit::font(kit::TextStyle::caption));
    painter.setPen(kit::colors::secondaryLabel);
    painter.drawText(QRectF(metrics::statusDotSize + 8, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     model_.text);
}

QLabel* makeTextLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// ---- Divider -------------------------------------------------------------------

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::colors::separator);
}

// ---- NeckLoadInfoButton --------------------------------------------------------

NeckLoadInfoButton::NeckLoadInfoButton(QWidget* parent) : QAbstractButton(parent) {
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString());
    connect(this, &QAbstractButton::clicked, this, &NeckLoadInfoButton::toggleInfo);
}

bool NeckLoadInfoButton::showingInfo() const { return popup_ && popup_->isVisible(); }

void NeckLoadInfoButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintMenuSymbol(painter, QStringLiteral("info.circle"), QRectF(2, 2, 12, 12), kit::colors::secondaryLabel);
}

void NeckLoadInfoButton::toggleInfo() {
    if (showingInfo()) {
        popup_->hide();
        return;
    }
    if (!popup_) {
        // A popup closes itself on a click elsewhere, which leaves it hidden.
        popup_ = new QWidget(this, Qt::Popup | Qt::FramelessWindowHint);
        popup_->setAutoFillBackground(true);
        QPalette palette = popup_->palette();
        palette.setColor(QPalette::Window, kit::colors::controlBackground);
        popup_->setPalette(palette);
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(12, 12, 12, 12);
        QLabel* text = makeTextLabel(neckLoadInfoText, kit::font(kit::TextStyle::caption), kit::colors::label, popup_);
        text->setWordWrap(true);
        text->setFixedWidth(neckLoadInfoWidth);
        layout->addWidget(text);
        popup_->adjustSize();
    }
    // Below the button, centred on it.
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, height()));
    popup_->move(anchor.x() - popup_->width() / 2, anchor.y() + 4);
    popup_->show();
}

}  // namespace alignetta::menu
