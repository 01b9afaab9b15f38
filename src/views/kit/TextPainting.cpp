/*
 * Draws text into rectangles: a single line fitted by tightening, scaling and eliding, and a
 * word-wrapped block cut to a line count. Two helpers give line heights for layout. drawFittedLine
 * calls fittingScale on the possibly tightened font, so the scale only covers what tightening did
 * not.
 */
#include "views/kit/TextPainting.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace alignetta::kit {

qreal fittingScale(const QFont& font, const QString& text, qreal width, qreal minimumScale) {
    const qreal natural = QFontMetricsF(font).horizontalAdvance(text);
    // Empty text or a zero advance returns 1 instead of dividing by zero. Example: natural 200,
    // width 150, minimumScale 0.8 gives 0.75, clamped up to 0.8; taking the min with 1 keeps
    // clamp's low bound at or below its high bound.
    if (natural <= width || natural <= 0) return 1.0;
    return std::clamp(width / natural, std::min(minimumScale, 1.0), 1.0);
}

void drawFittedLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& givenFont,
                    const QColor& color, qreal minimumScale, Qt::Alignment alignment) {
    QFont font = givenFont;
    // After this, fittingScale measures the tightened font, so shrinking applies only to the width
    // tightening could not save.
    if (QFontMetricsF(font).horizontalAdvance(text) > rect.width()) {
        // Too wide: tighten the letters a little before shrinking the line.
        font.setLetterSpacing(QFont::PercentageSpacing, 96);
    }
    const qreal scale = fittingScale(font, text, rect.width(), minimumScale);
    const QFontMetricsF metrics(font);
    // Elides against the unscaled width: at scale 0.8 a 100 px rect holds 125 px of natural text,
    // which the scale then brings back to 100.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width() / scale);
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    // Scale about the anchor the alignment names, so a shrunk line stays put.
    QPointF anchor(rect.left(), rect.center().y());
    if (alignment & Qt::AlignHCenter) anchor.setX(rect.center().x());
    if (alignment & Qt::AlignRight) anchor.setX(rect.right());
    painter.translate(anchor);
    painter.scale(scale, scale);
    painter.translate(-anchor);
    // Each edge's distance from the anchor is divided by the scale so the scaled painter maps it
    // back onto rect. Example: rect left 0, width 100, centred anchor x 50, scale 0.5 gives left
    // −50, width 200, which lands on 0 to 100.
    const QRectF scaled(anchor.x() - (anchor.x() - rect.left()) / scale, anchor.y() - (anchor.y() - rect.top()) / scale,
                        rect.width() / scale, rect.height() / scale);
    painter.drawText(scaled, static_cast<int>(alignment) | Qt::TextSingleLine, shown);
    painter.restore();
}

qreal drawWrappedText(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font,
                      const QColor& color, int maxLines) {
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    const qreal height = metrics.height();
    QStringList lines;
    layout.beginLayout();
    for (int i = 0; i < maxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(rect.width());
        QString part = text.mid(line.textStart(), line.textLength());
        // On the last allowed line with text still left, the whole remainder is elided to one line
        // so the ellipsis shows that text was cut.
        if (i == maxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            part = metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, rect.width());
        }
        // Trimming drops the trailing space that word wrapping leaves at the break.
        lines << part.trimmed();
    }
    layout.endLayout();
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    qreal y = rect.top();
    for (const QString& line : lines) {
        painter.drawText(QRectF(rect.left(), y, rect.width(), height), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         line);
        y += height;
    }
    painter.restore();
    // Lines drawn times the font height; 0 when maxLines is 0 or less, since no line is laid out.
    return y - rect.top();
}

qreal lineHeight(const QFont& font) { return QFontMetricsF(font).height(); }

// Rounded first to match the whole-pixel font size; example: 16.6 becomes 17, giving a 20.4 line
// box.
qreal tightLineHeight(qreal pixelSize) { return std::round(pixelSize) * 1.2; }

}  // namespace alignetta::kit
