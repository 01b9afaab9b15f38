/*
 * Supplies the detail window's page colour and a helper that stops a widget, and a scroll area's
 * viewport, from painting its own background.
 */
#include "views/detail/DetailPageStyle.h"

#include <QAbstractScrollArea>
#include <QWidget>

namespace alignetta::detailpage {

QColor backgroundColor() { return QColor(30, 34, 40); }

void makeTransparent(QWidget& widget) {
    widget.setAutoFillBackground(false);
    widget.setAttribute(Qt::WA_TranslucentBackground, false);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    widget.setPalette(palette);
    // A scroll area's viewport is a separate widget with its own fill and palette, so it is
    // cleared too.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&widget)) {
        area->viewport()->setAutoFillBackground(false);
        area->viewport()->setPalette(palette);
    }
}

}  // namespace alignetta::detailpage
