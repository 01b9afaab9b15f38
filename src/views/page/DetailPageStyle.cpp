/*
 * Shared styling for the detail window's pages. It makes containers see-through so the page colour
 * painted behind them shows, sets up a scroll area for a page body, and stacks heading, tab bar
 * and body for every headed page.
 */
#include "views/page/DetailPageStyle.h"

#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWidget>

namespace alignetta::detailpage {

QColor backgroundColor() { return QColor(30, 34, 40); }

void makeTransparent(QWidget& widget) {
    widget.setAutoFillBackground(false);
    // Window translucency stays off. The see-through effect comes only from turning off auto-fill
    // and from the transparent Window and Base roles.
    widget.setAttribute(Qt::WA_TranslucentBackground, false);
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, Qt::transparent);
    palette.setColor(QPalette::Base, Qt::transparent);
    widget.setPalette(palette);
    // A scroll area paints through its viewport, so the viewport needs the same treatment.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(&widget)) {
        area->viewport()->setAutoFillBackground(false);
        area->viewport()->setPalette(palette);
    }
}

void makePageScrollArea(QScrollArea& scroll) {
    // The content is sized to the viewport, so with horizontal scrolling off it always gets
    // exactly the visible width.
    scroll.setWidgetResizable(true);
    scroll.setFrameShape(QFrame::NoFrame);
    scroll.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll.setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    makeTransparent(scroll);
    // The desktop's own scroll bar would be a light slab on the page.
    scroll.verticalScrollBar()->setStyleSheet(QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px 2px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,56); border-radius: 4px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }"));
}

void layOutHeadedPage(QWidget& page, QWidget* heading, QWidget* tabBar, int tabBottomInset, QWidget* body,
                      Qt::Alignment tabAlignment) {
    // The page must not have a layout yet, because Qt does not replace an existing one.
    auto* layout = new QVBoxLayout(&page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* headingRow = new QVBoxLayout;
    headingRow->setContentsMargins(kStandardInset, 8, kStandardInset, 0);
    headingRow->addWidget(heading);
    auto* tabRow = new QVBoxLayout;
    tabRow->setContentsMargins(kStandardInset, 2, kStandardInset, tabBottomInset);
    tabRow->addWidget(tabBar, 0, tabAlignment);
    layout->addLayout(headingRow);
    layout->addLayout(tabRow);
    // Stretch 1 gives the body all the spare height, while the heading and tab rows keep their
    // size hints.
    layout->addWidget(body, 1);
}

}  // namespace alignetta::detailpage
