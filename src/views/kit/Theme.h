#pragma once

#include <QColor>
#include <QFont>
#include <QString>

namespace alignetta::kit {

// The fixed dark look shared by every view: one text-style table and one
// colour table. Nothing here reads the desktop palette or the desktop font, so
// the pages look the same on every desktop and render the same offscreen.
//
// Sizes are device-independent pixels. Qt sets font sizes in whole pixels, so
// a fractional size (16.5) is rounded to the nearest pixel (17).

enum class TextStyle { body, subheadline, caption, caption2, headline, title3, title2 };

// Design of a face: `rounded` asks for softer terminals where an installed
// family has them and otherwise falls back to the standard family.
enum class FontDesign { standard, rounded };

struct TextStyleSpec {
    qreal pixelSize;
    QFont::Weight weight;
};

// body 13 regular, subheadline 11, caption 10, caption2 10 (the second
// caption; no smaller size stays legible on the dark cards), headline 13
// semibold, title3 15, title2 17.
TextStyleSpec textStyleSpec(TextStyle style);

// The first installed family of the kit's list whose digits all have the same
// advance, so counters and scores do not wobble while they change.
QString fontFamily();

QFont font(TextStyle style);
// The text style at another weight ("subheadline, semibold").
QFont font(TextStyle style, QFont::Weight weight);
QFont font(qreal pixelSize, QFont::Weight weight, FontDesign design = FontDesign::standard);

// The fixed colours of the dark look.
namespace colors {
inline const QColor label{255, 255, 255, 217};            // white at 0.85
inline const QColor secondaryLabel{235, 235, 245, 153};   // 0.60
inline const QColor tertiaryLabel{235, 235, 245, 77};     // 0.30
inline const QColor quaternaryLabel{235, 235, 245, 46};   // 0.18
inline const QColor separator{255, 255, 255, 26};         // 0.10
inline const QColor windowBackground{0x1E, 0x1E, 0x1E};
inline const QColor pageBackground{0x26, 0x24, 0x21};
inline const QColor controlBackground{0x2A, 0x2A, 0x2A};
inline const QColor accent{0x0A, 0x84, 0xFF};
inline const QColor systemBlue{0x0A, 0x84, 0xFF};
inline const QColor systemGreen{0x32, 0xD7, 0x4B};
inline const QColor systemOrange{0xFF, 0x9F, 0x0A};
inline const QColor systemRed{0xFF, 0x45, 0x3A};
inline const QColor systemYellow{0xFF, 0xD6, 0x0A};
inline const QColor systemGray{0x98, 0x98, 0x9D};
}  // namespace colors

// White at an opacity from 0 to 1, the colour of most text on the dark cards.
QColor white(qreal opacity);
QColor black(qreal opacity);
// The colour with its alpha multiplied by `opacity`.
QColor withOpacity(QColor color, qreal opacity);

}  // namespace alignetta::kit
