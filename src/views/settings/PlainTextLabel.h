#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace alignetta::settings {

// A word-wrapped label in one font and colour that shows its text as plain
// text: addresses, server messages and campaign texts come from outside and
// are never read as markup.
QLabel* makePlainTextLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);

}  // namespace alignetta::settings
