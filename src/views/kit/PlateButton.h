#pragma once

#include "views/kit/Symbols.h"

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace alignetta::kit {

// The colours of a plate in one state: its fill, its 1-point rim and the
// scale it is drawn at about its centre.
struct PlateLook {
    QColor fill;
    QColor stroke;
    qreal scale = 1;
};

// How a plate button looks while idle, pressed or disabled.
//  - filled: a plate in one colour at `idleOpacity`, dropping to
//    `pressedOpacity` while pressed; a white rim at 0.24 (0.16 pressed);
//    shrunk to 0.99 while pressed; disabled, the colour at 0.35 with a rim at
//    0.10 and no shrink. `start()` is the green plate of Start.
//  - translucent: white at 0.18 (0.24 pressed, 0.12 disabled) with a white
//    rim at 0.16 (0.10 disabled); shrinks only while pressed and enabled.
class PlateStyle {
public:
    static PlateStyle filled(QColor fillColor, qreal pressedOpacity = 0.7, qreal idleOpacity = 0.92);
    static PlateStyle start();
    static PlateStyle translucent();

    PlateLook look(bool pressed, bool enabled) const;

private:
    enum class Kind { filled, translucent };
    Kind kind_ = Kind::filled;
    QColor fill_;
    qreal pressedOpacity_ = 0.7;
    qreal idleOpacity_ = 0.92;
};

// Where the parts of a plate button's label go: an optional symbol in a
// frame 4 wider than its 12-point size, a 7-point gap and the 13-point
// semibold title, centred as one line and lifted by half a point.
struct PlateLabelLayout {
    QRectF symbol;  // empty without a symbol
    QRectF title;

    static PlateLabelLayout compute(const QRectF& bounds, qreal titleWidth, bool hasSymbol);
};

// A push button drawn as a rounded plate (radius 6) with a symbol and a
// title: the popover's Start, Stop and Recalibrate controls and the
// prominent buttons of the pages. 27 points high by default; the plate pads
// its label 9 left and right and 2 above and below.
class PlateButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal kControlHeight = 27;
    static constexpr qreal kHorizontalPadding = 9;
    static constexpr qreal kVerticalPadding = 2;
    static constexpr qreal kCornerRadius = 6;
    static constexpr qreal kTitleSize = 13;
    static constexpr qreal kSymbolSize = 12;
    static constexpr qreal kSymbolFrameWidth = kSymbolSize + 4;
    static constexpr qreal kSymbolGap = 7;

    PlateButton(const QString& title, std::optional<Symbol> symbol, PlateStyle style, QWidget* parent = nullptr);

    void setStyle(PlateStyle style);
    void setSymbol(std::optional<Symbol> symbol);
    // The colour of the title and the symbol; white unless set.
    void setForeground(const QColor& color);
    QColor foreground() const { return foreground_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PlateStyle style_;
    std::optional<Symbol> symbol_;
    QColor foreground_ = Qt::white;
};

}  // namespace alignetta::kit
