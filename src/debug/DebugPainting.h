#pragma once

#include "debug/DebugInputMetrics.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;
class QScrollArea;
class QWidget;

// Small painting helpers shared by the debug views, over the kit's theme.
namespace alignetta::debugpaint {

QColor toneColor(DebugTone tone);
QColor secondary();

// The kit's text styles. They draw in the kit's family, whose digits share
// one width, so numbers that change in place keep their columns.
QFont caption(QFont::Weight weight = QFont::Normal);
QFont caption2(QFont::Weight weight = QFont::Normal);
QFont subheadline(QFont::Weight weight = QFont::Normal);
QFont headline();

// One line of plain text, elided when it does not fit.
void text(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
          Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter);
// A one-pixel divider across `width` at `y`, at `opacity` of the separator.
void divider(QPainter& painter, qreal x, qreal y, qreal width, qreal opacity = 1.0);
// The debug cards' surface: secondary at 0.06 in a 10-point rounded rectangle.
void card(QPainter& painter, const QRectF& rect);

// The dark page look for a debug window's widgets, including the plain Qt
// controls (text fields, menus, sliders) it hosts.
void applyPageStyle(QWidget* widget);
// A scroll area on the page: no frame, the page colour behind its content
// (QScrollArea makes its content fill with the desktop palette otherwise).
void preparePageScrollArea(QScrollArea* area, QWidget* content);

}  // namespace alignetta::debugpaint
