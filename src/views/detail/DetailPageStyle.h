#pragma once

#include <QColor>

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

}  // namespace alignetta::detailpage
