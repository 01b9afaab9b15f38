#pragma once

#include "views/kit/Symbols.h"

#include <QAbstractButton>
#include <QColor>

namespace alignetta::kit {

// A borderless button that is only a symbol (the chevrons of a period
// header). Drawn in the label colour, dimmed to the tertiary colour while
// disabled; a disabled button ignores clicks.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(Symbol symbol, qreal symbolSize, const QString& accessibleName, QWidget* parent = nullptr);

    void setColor(const QColor& color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol symbol_;
    qreal symbolSize_;
    QColor color_;
};

}  // namespace alignetta::kit
