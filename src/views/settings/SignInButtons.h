#pragma once

#include "views/kit/Symbols.h"

#include <QAbstractButton>
#include <QBrush>
#include <QColor>

namespace alignetta::settings {

// The buttons of the sign-in overlay. Each is drawn whole by its own
// paintEvent; a disabled one is drawn at its dimmed opacity and takes no
// clicks.

// A wide step button: the title (14 semibold) at the leading edge, the
// symbol (16 bold) at the trailing edge, both white, padded 18 x 13 over a
// rounded rectangle (radius 14) filled with `fill`.
class WideStepButton : public QAbstractButton {
    Q_OBJECT
public:
    WideStepButton(kit::Symbol symbol, QBrush fill, qreal disabledOpacity, QWidget* parent = nullptr);
    void setFill(QBrush fill);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    kit::Symbol symbol_;
    QBrush fill_;
    qreal disabledOpacity_;
};

// A capsule button: the title in the body font, white, padded 14 x 9 over a
// capsule of white at 0.10.
class CapsuleTextButton : public QAbstractButton {
    Q_OBJECT
public:
    CapsuleTextButton(const QString& title, qreal disabledOpacity, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal disabledOpacity_;
};

// A plain text button in the body font, white at `opacity`.
class PlainTextButton : public QAbstractButton {
    Q_OBJECT
public:
    PlainTextButton(const QString& title, qreal opacity, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qreal opacity_;
};

// The round close button: an "xmark" (10 bold, black at 0.8) in a 26-point
// circle of white at 0.72.
class OverlayCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit OverlayCloseButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace alignetta::settings
