#pragma once

#include <QColor>

class QScrollArea;
class QWidget;

namespace alignetta::detailpage {

// The detail window's page colour (red 30, green 34, blue 40), painted by
// the shell and by every page behind itself.
QColor backgroundColor();

// The inset pages keep from the window's edges and between their parts.
inline constexpr int kStandardInset = 16;

// Lets the page colour show through a container (scroll areas and their
// viewports paint the desktop palette otherwise).
void makeTransparent(QWidget& widget);

// The scrolling body of a page: no frame, vertical scrolling only, the page
// colour showing through and a thin dark scroll bar.
void makePageScrollArea(QScrollArea& scroll);

// Lays out a page of the detail window: the heading (8 below the top), the
// tab bar (2 below the heading, `tabBottomInset` above the body, placed by
// `tabAlignment`), both at the standard side insets, and the body filling
// the rest.
void layOutHeadedPage(QWidget& page, QWidget* heading, QWidget* tabBar, int tabBottomInset, QWidget* body,
                      Qt::Alignment tabAlignment = {});

}  // namespace alignetta::detailpage
