/*
 * Builds a kit text label and turns on word wrap, so long addresses or messages break across
 * lines.
 */
#include "views/settings/PlainTextLabel.h"

#include "views/kit/TextLabel.h"

namespace alignetta::settings {

QLabel* makePlainTextLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
    QLabel* label = kit::makeTextLabel(text, font, color, parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace alignetta::settings
