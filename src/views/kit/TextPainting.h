#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace alignetta::kit {

// The scale (minimumScale ... 1) at which one line of `text` in `font` fits
// `width`: 1 when it fits as it is.
qreal fittingScale(const QFont& font, const QString& text, qreal width, qreal minimumScale);

// Draws one line of plain text in `rect`. A line that is too wide first has
// its letters tightened a little, then is shrunk down to `minimumScale` of its
// size, and is elided at the end when even that is not enough.
void drawFittedLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                    const QColor& color, qreal minimumScale = 1.0,
                    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);

// Draws plain text wrapped at word boundaries to at most `maxLines` lines,
// the last one elided when the text needs more; lines are aligned leading
// and the block sits at the top of `rect`. Returns the height used.
qreal drawWrappedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                      const QColor& color, int maxLines);

// Height of one line of the font (ascent + descent).
qreal lineHeight(const QFont& font);
// The tight line box used for layout: 1.2 × the size. The kit family's own
// ascent and descent are generous; cards lay their lines out tighter and
// centre the glyphs in this box.
qreal tightLineHeight(qreal pixelSize);

}  // namespace alignetta::kit
