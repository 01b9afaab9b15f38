/*
 * Applies to the heading label the font size, colour and insets that its class declares.
 */
#include "views/page/DetailWindowHeading.h"

#include "views/kit/Theme.h"

namespace alignetta {

DetailWindowHeading::DetailWindowHeading(const QString& text, QWidget* parent) : QLabel(text, parent) {
    // Plain text, so markup characters in a title show as typed.
    setTextFormat(Qt::PlainText);
    QFont font = kit::font(kFontSize, QFont::DemiBold);
    font.setCapitalization(QFont::MixedCase);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, kit::colors::label);
    setPalette(palette);
    setContentsMargins(0, kTopInset, 0, kBottomInset);
    setAccessibleName(text);
    // Fixed vertically, so extra page height never stretches the heading.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

}  // namespace alignetta
