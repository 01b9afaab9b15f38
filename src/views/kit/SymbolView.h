#pragma once

#include "views/kit/Symbols.h"

#include <QColor>
#include <QWidget>

namespace alignetta::kit {

// A symbol drawn at a glyph size, centred in its own square.
class SymbolView final : public QWidget {
public:
    SymbolView(Symbol symbol, int size, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    QColor color_;
};

}  // namespace alignetta::kit
