/*
 * Draws the reset confirmation as a full-size widget. The widget itself paints a dimmed backdrop
 * and the card's shadow, while an AlertCard child paints the card and holds the texts and both
 * buttons. resizeEvent re-centres the card through cardRect. Button clicks and Escape become the
 * confirmed and cancelled signals. Mouse releases beside the card are accepted here, so they do
 * not pass through to the page.
 */
#include "views/settings/SettingsResetAlert.h"

#include "views/kit/PlateButton.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"
#include "views/settings/SettingsPageModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace alignetta::settings {

namespace {

// Plain text keeps the texts from being read as rich text; the label wraps and is centred.
QLabel* makeText(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The card itself: a dark rounded plate with a rim and a soft shadow.
class AlertCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the 1px rim on pixel centres inside the widget, so it is not
        // clipped.
        const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        kit::fillRoundedRect(painter, frame, SettingsResetAlert::kCornerRadius, QColor(0x2C, 0x30, 0x37));
        kit::strokeRoundedRect(painter, frame, SettingsResetAlert::kCornerRadius, kit::white(0.14), 1);
    }
};

}  // namespace

SettingsResetAlert::SettingsResetAlert(QWidget* parent)
    : QWidget(parent),
      card_(new AlertCard(this)),
      confirm_(new kit::PlateButton(ResetAlertTexts::confirm(), std::nullopt,
                                    kit::PlateStyle::filled(kit::colors::systemRed), card_)),
      cancel_(new kit::PlateButton(ResetAlertTexts::cancel(), std::nullopt, kit::PlateStyle::translucent(), card_)) {
    // Strong focus lets the alert receive key presses, and Escape works only while the alert has
    // focus.
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
    layout->setSpacing(8);
    layout->addWidget(makeText(ResetAlertTexts::title(), kit::font(kit::TextStyle::headline), kit::colors::label, card_));
    layout->addWidget(
        makeText(ResetAlertTexts::message(), kit::font(kit::TextStyle::subheadline), kit::colors::secondaryLabel, card_));
    layout->addSpacing(8);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    // Equal stretch splits the row evenly, with Cancel on the left and the destructive button on
    // the right.
    buttons->addWidget(cancel_, 1);
    buttons->addWidget(confirm_, 1);
    layout->addLayout(buttons);
    connect(confirm_, &QAbstractButton::clicked, this, &SettingsResetAlert::confirmed);
    connect(cancel_, &QAbstractButton::clicked, this, &SettingsResetAlert::cancelled);
}

QRect SettingsResetAlert::cardRect() const {
    // The card is kCardWidth wide unless the overlay is too narrow; then it keeps kCardPadding on
    // each side. For example, an overlay 300 wide gives a card 300 - 40 = 260 wide.
    const int width = std::min(kCardWidth, this->width() - 2 * kCardPadding);
    // The height comes from heightForWidth because the labels wrap. When the layout reports no
    // height-for-width value (0 or less), the card's size hint is used instead.
    const int height = card_->layout()->heightForWidth(width) > 0 ? card_->layout()->heightForWidth(width)
                                                                  : card_->sizeHint().height();
    // Centred in the overlay. For example, an 800x600 overlay with a 320x180 card places the card
    // at (240, 210).
    return {(this->width() - width) / 2, (this->height() - height) / 2, width, height};
}

// The card is placed only on resize, so it follows the overlay's size.
void SettingsResetAlert::resizeEvent(QResizeEvent*) { card_->setGeometry(cardRect()); }

void SettingsResetAlert::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The backdrop covers the whole widget. The shadow is drawn here, outside the card, because
    // the card paints only inside its own rect.
    painter.fillRect(rect(), kit::black(0.45));
    QPainterPath card = kit::roundedRectPath(QRectF(card_->geometry()), kCornerRadius);
    kit::paintShadow(painter, card, kit::black(0.35), 18, QPointF(0, 8));
}

void SettingsResetAlert::keyPressEvent(QKeyEvent* event) {
    // Escape only emits cancelled; it does not hide the widget itself.
    if (event->key() == Qt::Key_Escape) {
        emit cancelled();
        return;
    }
    // Other keys go on to the base handling.
    QWidget::keyPressEvent(event);
}

// Like any alert it is modal: a click beside the card reaches nothing below.
void SettingsResetAlert::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }

}  // namespace alignetta::settings
