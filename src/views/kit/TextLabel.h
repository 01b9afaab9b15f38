#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

namespace alignetta::kit {

// A label in one of the kit's text styles and a fixed colour, plain text.
QLabel* makeTextLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

}  // namespace alignetta::kit
