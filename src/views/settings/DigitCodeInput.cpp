/*
 * Draws the six code boxes itself and routes keyboard input through a hidden QLineEdit child. The
 * field holds the raw text, and code_ holds the filtered copy that painting reads; fieldEdited and
 * setCode keep the two equal. The widget itself takes no focus. A left click hands focus to the
 * field with the caret at the end, so typing appends.
 */
#include "views/settings/DigitCodeInput.h"

#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"
#include "views/settings/DigitCode.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace alignetta::settings {

DigitCodeInput::DigitCodeInput(QWidget* parent) : QWidget(parent), field_(new QLineEdit(this)) {
    setObjectName(QStringLiteral("digitCodeInput"));
    setCursor(Qt::IBeamCursor);
    // Focus goes to the child field, never to this widget, so key events reach the QLineEdit.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(static_cast<int>(kRowWidth), static_cast<int>(kBoxHeight));
    // The field that takes the keyboard stays out of sight: one clear pixel
    // with no frame and no caret colour; the boxes show its text.
    field_->setObjectName(QStringLiteral("digitCodeField"));
    field_->setFrame(false);
    field_->setGeometry(0, 0, 1, 1);
    // ClickFocus keeps Tab from landing on the hidden field; focus comes only from
    // mousePressEvent.
    field_->setFocusPolicy(Qt::ClickFocus);
    field_->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette palette = field_->palette();
    for (QPalette::ColorRole role : {QPalette::Text, QPalette::Base, QPalette::Highlight, QPalette::HighlightedText,
                                     QPalette::Window, QPalette::PlaceholderText})
        palette.setColor(role, Qt::transparent);
    field_->setPalette(palette);
    field_->setAttribute(Qt::WA_TranslucentBackground);
    field_->setStyleSheet(QStringLiteral("background: transparent; color: transparent; border: none;"));
    connect(field_, &QLineEdit::textEdited, this, &DigitCodeInput::fieldEdited);
}

void DigitCodeInput::setCode(const QString& code) {
    const QString filtered = digitcode::filterCode(code);
    // Sets the field only when it differs. setText does not emit textEdited, so fieldEdited does
    // not run here.
    if (filtered != field_->text()) field_->setText(filtered);
    // An unchanged code gets no repaint and, unlike an edit, no codeEdited.
    if (filtered == code_) return;
    code_ = filtered;
    update();
}

void DigitCodeInput::fieldEdited(const QString& text) {
    const QString filtered = digitcode::filterCode(text);
    // Writes back the filtered text when the edit held non-digits or a seventh digit; for example,
    // pasting "A1B2" leaves "12" in the field.
    if (filtered != text) field_->setText(filtered);
    if (filtered != code_) {
        code_ = filtered;
        update();
    }
    // Emits on every edit, even when the code itself did not change.
    emit codeEdited(code_);
}

QRectF DigitCodeInput::boxRect(int index) const {
    const qreal boxesWidth = digitcode::kLength * kBoxWidth + (digitcode::kLength - 1) * kSpacing;
    // Centres the row. Six 40-wide boxes and five 8-point gaps make 280, equal to kRowWidth, so at
    // the fixed size left is 0 and box 2 starts at 96.
    const qreal left = (width() - boxesWidth) / 2;
    const qreal top = (height() - kBoxHeight) / 2;
    return QRectF(left + index * (kBoxWidth + kSpacing), top, kBoxWidth, kBoxHeight);
}

QSize DigitCodeInput::sizeHint() const { return QSize(static_cast<int>(kRowWidth), static_cast<int>(kBoxHeight)); }

void DigitCodeInput::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        field_->setFocus(Qt::MouseFocusReason);
        // end(false) moves the caret to the end without selecting, so a click on any box never
        // inserts mid-code.
        field_->end(false);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DigitCodeInput::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QStringList shown = digitcode::digitSlots(code_);
    const int active = digitcode::activeBox(code_);
    const QFont font = kit::font(18, QFont::DemiBold);
    painter.setFont(font);
    for (int i = 0; i < digitcode::kLength; ++i) {
        const QRectF box = boxRect(i);
        kit::fillRoundedRect(painter, box, 10, kit::white(0.04));
        const qreal inset = 0.7;  // the 1.4-point line lies inside the box
        kit::strokeRoundedRect(painter, box.adjusted(inset, inset, -inset, -inset), 10 - inset,
                               i == active ? QBrush(kit::colors::accent) : QBrush(kit::white(0.12)), 1.4);
        if (!shown[i].isEmpty()) {
            painter.setPen(Qt::white);
            painter.drawText(box, Qt::AlignCenter, shown[i]);
        }
    }
}

}  // namespace alignetta::settings
