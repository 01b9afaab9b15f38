/*
 * Paints one symbol in a fixed colour inside a square widget whose side is set once at
 * construction and kept fixed.
 */
#include "views/kit/SymbolView.h"

#include <QPainter>

namespace alignetta::kit {

SymbolView::SymbolView(Symbol symbol, int size, QColor color, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color) {
    setFixedSize(size, size);
}

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintSymbol(painter, symbol_, QRectF(rect()), color_);
}

}  // namespace alignetta::kit
