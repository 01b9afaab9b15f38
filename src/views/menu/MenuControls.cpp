/*
 * Paints the popover's small pieces from values the views hand in: plate buttons that
 * setControlLook configures, text links with a leading symbol, the status dot row, the divider
 * rule and the neck-load info button. Each symbol is drawn through paintMenuSymbol, which looks
 * the name up in the kit's symbol set. The info button creates its explanation popup on first use
 * and reuses it afterwards. It places the popup above itself each time, and hides it whenever the
 * button, or any ancestor of it, is hidden.
 */
#include "views/menu/MenuControls.h"

#include "views/kit/Symbols.h"
#include "views/kit/TextLabel.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace alignetta::menu {

void paintMenuSymbol(QPainter& painter, const QString& name, const QRectF& box, const QColor& color) {
    // An unknown name draws nothing; there is no error or fallback symbol.
    if (auto symbol = kit::symbolNamed(name)) kit::paintSymbol(painter, *symbol, box, color);
}

// ---- session controls ---------------------------------------------------------

kit::PlateButton* makeControlButton(const QString& objectName, QWidget* parent) {
    // Starts with no title, no symbol and the start style; setControlLook gives it its real look
    // afterwards. It expands horizontally so row stretch factors decide its width.
    auto* button = new kit::PlateButton(QString(), std::nullopt, kit::PlateStyle::start(), parent);
    button->setObjectName(objectName);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Maps the model's plate to a kit style, with Stop as a red filled plate. The label is always
// white at the given opacity.
void setControlLook(kit::PlateButton* button, const ControlLabelModel& label, ControlPlate plate, qreal labelOpacity) {
    switch (plate) {
    case ControlPlate::start: button->setStyle(kit::PlateStyle::start()); break;
    case ControlPlate::stop: button->setStyle(kit::PlateStyle::filled(kit::colors::systemRed)); break;
    case ControlPlate::translucent: button->setStyle(kit::PlateStyle::translucent()); break;
    }
    button->setText(label.title);
    // The accessible name follows the visible title.
    button->setAccessibleName(label.title);
    button->setSymbol(kit::symbolNamed(label.symbol));
    button->setForeground(kit::white(labelOpacity));
    // The new title or symbol can change the size hint, so the layout is told to ask again.
    button->updateGeometry();
}

// ---- LinkButton --------------------------------------------------------------

LinkButton::LinkButton(const QString& title, const QString& symbol, const QColor& color, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), color_(color) {
    setText(title);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// Measured with the body font that paintEvent uses, not the widget's own font. For example, a 90
// px wide title with a 17 px line height gives 114 x 23.
QSize LinkButton::sizeHint() const {
    const QFontMetricsF fm(kit::font(kit::TextStyle::body));
    return {int(std::ceil(fm.horizontalAdvance(text()) + 24)), int(std::ceil(fm.height())) + 6};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QFont font = kit::font(kit::TextStyle::body);
    // While pressed, the symbol and text are drawn at 60% of the colour's opacity.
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

// Stores the model by value and schedules a repaint; paintEvent reads from this copy.
void StatusRow::setModel(const StatusRowModel& model) {
    model_ = model;
    update();
}

QSize StatusRow::sizeHint() const {
    const QFontMetricsF fm(kit::font(kit::TextStyle::caption));
    // Dot, 8 px gap, then caption text. For example, an 8 px dot and 100.3 px of text give a width
    // of ceil(116.3) = 117.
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

// ---- Divider -------------------------------------------------------------------

Divider::Divider(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Fixed 1 px height, so layouts never stretch the rule vertically.
    setFixedHeight(1);
}

void Divider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kit::colors::separator);
}

// ---- NeckLoadInfoButton --------------------------------------------------------

namespace {

// The explanation popup. A press outside closes it; a press on its own
// button closes it without being replayed to the button, which would open it
// again at once.
class InfoPopup : public QWidget {
public:
    // Qt::Popup makes it a window of its own that Qt closes on a press outside it. The button is
    // its parent, so the popup is deleted along with the button.
    InfoPopup(NeckLoadInfoButton* button) : QWidget(button, Qt::Popup | Qt::FramelessWindowHint), button_(button) {}

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Compared in global coordinates because the popup and the button live in different
        // windows.
        const QRect buttonRect(button_->mapToGlobal(QPoint(0, 0)), button_->size());
        if (buttonRect.contains(event->globalPosition().toPoint())) setAttribute(Qt::WA_NoMouseReplay);
        QWidget::mousePressEvent(event);
    }
    // Each show and hide, including Qt's own close on an outside press, is reported through the
    // button's showingInfoChanged.
    void showEvent(QShowEvent*) override { emit button_->showingInfoChanged(true); }
    void hideEvent(QHideEvent*) override { emit button_->showingInfoChanged(false); }

private:
    NeckLoadInfoButton* button_;
};

}  // namespace

NeckLoadInfoButton::NeckLoadInfoButton(QWidget* parent) : QAbstractButton(parent) {
    // Fixed at the 16 x 16 size hint, so the row never resizes it.
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setToolTip(QString());
    connect(this, &QAbstractButton::clicked, this, &NeckLoadInfoButton::toggleInfo);
}

// False before the first click, while popup_ is still null.
bool NeckLoadInfoButton::showingInfo() const { return popup_ && popup_->isVisible(); }

void NeckLoadInfoButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // 12 x 12 symbol inset by 2 px inside the 16 x 16 button.
    paintMenuSymbol(painter, QStringLiteral("info.circle"), QRectF(2, 2, 12, 12), kit::colors::secondaryLabel);
}

void NeckLoadInfoButton::hideEvent(QHideEvent* event) {
    // Also sent when an ancestor (the row, the page) is hidden.
    if (popup_) popup_->hide();
    // The base handler still runs, so button behaviour on hide is kept.
    QAbstractButton::hideEvent(event);
}

// A second click while the popup is visible only hides it. Otherwise the popup is built once on
// first use and then re-placed and shown.
void NeckLoadInfoButton::toggleInfo() {
    if (showingInfo()) {
        popup_->hide();
        return;
    }
    if (!popup_) {
        // A popup closes itself on a click elsewhere, which leaves it hidden.
        popup_ = new InfoPopup(this);
        popup_->setAutoFillBackground(true);
        QPalette palette = popup_->palette();
        palette.setColor(QPalette::Window, kit::colors::controlBackground);
        popup_->setPalette(palette);
        auto* layout = new QVBoxLayout(popup_);
        layout->setContentsMargins(12, 12, 12, 12);
        QLabel* text =
            kit::makeTextLabel(neckLoadInfoText, kit::font(kit::TextStyle::caption), kit::colors::label, popup_);
        text->setWordWrap(true);
        // A fixed text width fixes the wrapped height, so adjustSize gives the popup its final
        // size before it is positioned.
        text->setFixedWidth(neckLoadInfoWidth);
        layout->addWidget(text);
        popup_->adjustSize();
    }
    // Above the button, centred on it.
    const QPoint anchor = mapToGlobal(QPoint(width() / 2, 0));
    // Re-placed on every opening because the button may have moved. For example, an anchor at
    // (500, 300) and a 220 x 100 popup give a position of (390, 196): horizontally centred, with
    // its bottom 4 px above the button.
    popup_->move(anchor.x() - popup_->width() / 2, anchor.y() - popup_->height() - 4);
    popup_->show();
}

}  // namespace alignetta::menu
