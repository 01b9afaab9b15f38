/*
 * Implements a pop-up picker: a rounded field that shows the current title right-aligned beside an
 * accent indicator with chevrons. A left press, or Space, Return, Enter, Up or Down, opens a
 * checkable menu of all titles. Choosing an entry only emits activated; the shown selection
 * changes only when setCurrentIndex is called, so the owner confirms each choice. The menu deletes
 * itself on close, and its destroyed signal clears menu_ and repaints, which also allows the next
 * menu to open.
 */
#include "views/kit/PopUpPicker.h"

#include "views/kit/FocusRing.h"
#include "views/kit/Shapes.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"

#include <QActionGroup>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace alignetta::kit {

namespace {

// The dark menu, drawn by Qt from a style sheet so it matches the pages.
const char* const kMenuStyle =
    "QMenu { background: #2C3037; border: 1px solid rgba(255,255,255,36); border-radius: 6px; padding: 4px; }"
    "QMenu::item { color: rgba(255,255,255,217); padding: 4px 18px 4px 24px; border-radius: 4px; }"
    "QMenu::item:selected { background: #0A84FF; color: white; }"
    "QMenu::indicator { width: 12px; height: 12px; left: 6px; }";

// Two carets, one pointing up and one down, with their apexes 1.5 + 2.4 + 1 = 4.9 points above and
// below the centre.
void paintChevrons(QPainter& painter, const QRectF& box, const QColor& color) {
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = box.center();
    const qreal w = 3.2;
    const qreal h = 2.4;
    painter.drawPolyline(QPolygonF({{c.x() - w, c.y() - 1.5}, {c.x(), c.y() - 1.5 - h - 1}, {c.x() + w, c.y() - 1.5}}));
    painter.drawPolyline(QPolygonF({{c.x() - w, c.y() + 1.5}, {c.x(), c.y() + 1.5 + h + 1}, {c.x() + w, c.y() + 1.5}}));
}

}  // namespace

PopUpPicker::PopUpPicker(const QStringList& titles, QWidget* parent) : QWidget(parent), titles_(titles) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void PopUpPicker::setCurrentIndex(int index) {
    // Out-of-range indexes become -1, meaning no selection, rather than being rejected: 5 with
    // three titles clears the selection.
    if (index < -1 || index >= titles_.size()) index = -1;
    if (index == current_) return;
    current_ = index;
    update();
}

QString PopUpPicker::currentTitle() const { return current_ >= 0 ? titles_.at(current_) : QString(); }

void PopUpPicker::choose(int index) {
    // Invalid indexes emit nothing.
    if (index < 0 || index >= titles_.size()) return;
    emit activated(index);
}

QSize PopUpPicker::sizeHint() const {
    const QFontMetricsF metrics(kit::font(TextStyle::body));
    qreal widest = 0;
    for (const QString& title : titles_) widest = std::max(widest, metrics.horizontalAdvance(title));
    // Widest title plus the text inset, the indicator and 8 points, so the widest title has its
    // room.
    return {int(std::ceil(widest + kTextInset + kIndicatorWidth + 8)), int(kHeight)};
}

void PopUpPicker::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The field is kHeight tall and vertically centred, whatever height the widget has.
    const QRectF frame = QRectF(0, (height() - kHeight) / 2, width(), kHeight).adjusted(0.5, 0.5, -0.5, -0.5);
    // The field brightens from 0.10 to 0.16 while the menu is open.
    fillRoundedRect(painter, frame, kCornerRadius, white(menu_ ? 0.16 : 0.10));
    strokeRoundedRect(painter, frame, kCornerRadius, white(0.10), 1);
    if (showsFocusRing(*this)) strokeRoundedRect(painter, frame.adjusted(-1, -1, 1, 1), kCornerRadius + 1, colors::accent, 1.5);

    // The indicator is inset 3 points from the frame's right, top and bottom edges.
    const QRectF indicator(frame.right() - kIndicatorWidth - 3, frame.top() + 3, kIndicatorWidth, frame.height() - 6);
    fillRoundedRect(painter, indicator, kCornerRadius - 2, withOpacity(colors::accent, isEnabled() ? 1.0 : 0.4));
    paintChevrons(painter, indicator, Qt::white);

    // The text runs from the inset to 4 points before the indicator.
    const QRectF text(frame.left() + kTextInset, frame.top(), indicator.left() - frame.left() - kTextInset - 4,
                      frame.height());
    drawFittedLine(painter, text, currentTitle(), kit::font(TextStyle::body),
                   isEnabled() ? colors::label : colors::tertiaryLabel, 0.85, Qt::AlignRight | Qt::AlignVCenter);
}

void PopUpPicker::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) openMenu();
}

void PopUpPicker::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
        openMenu();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void PopUpPicker::openMenu() {
    // Ignores requests while a menu is open or when there are no titles, so the menu never appears
    // empty or twice.
    if (menu_ || titles_.isEmpty()) return;
    menu_ = new QMenu(this);
    menu_->setAttribute(Qt::WA_DeleteOnClose);
    menu_->setStyleSheet(QString::fromLatin1(kMenuStyle));
    menu_->setFont(kit::font(TextStyle::body));
    // The group makes the checks exclusive; it is owned by the menu and is deleted with it.
    auto* group = new QActionGroup(menu_);
    for (int i = 0; i < titles_.size(); ++i) {
        QAction* action = menu_->addAction(titles_.at(i));
        action->setCheckable(true);
        action->setChecked(i == current_);
        group->addAction(action);
        // Each action captures its own index, which choose validates again.
        connect(action, &QAction::triggered, this, [this, i] { choose(i); });
    }
    connect(menu_, &QObject::destroyed, this, [this] {
        menu_ = nullptr;
        update();
    });
    // The menu is at least as wide as the field.
    menu_->setMinimumWidth(width());
    // Pops up below the field; with a current entry, Qt positions the menu so that action lands at
    // that point.
    menu_->popup(mapToGlobal(QPoint(0, height())), current_ >= 0 ? menu_->actions().at(current_) : nullptr);
    update();
}

}  // namespace alignetta::kit
