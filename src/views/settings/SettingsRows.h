#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace alignetta::settings {

// A form row: a text block at the leading edge (a body-font title and, when
// given, an italic caption below), a spacer of at least `minimumSpacing`
// and the control at the trailing edge, all aligned to the top.
QWidget* makeControlRow(const QString& title, const QString& caption, QWidget* control, int minimumSpacing,
                        QLabel** captionLabel = nullptr);

// An empty widget that lets the form show through, to hold a stack.
QWidget* makeBlock();

// A leading-aligned stack of `spacing`, for a title above a control.
QVBoxLayout* makeStack(QWidget* owner, int spacing);

// A control kept at a fixed width.
template <typename Control>
Control* fixedWidth(Control* control, int width) {
    control->setFixedWidth(width);
    return control;
}

}  // namespace alignetta::settings
