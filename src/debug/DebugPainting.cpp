/*
 * Provides shared painting and styling helpers for the debug pages: tone colours, fonts drawn from
 * the kit's text styles, fitted single-line text, separators, rounded card fills, and the page
 * palette and style sheet. The functions keep no state; they read the kit's theme colours and draw
 * with the painter they are given. A page calls applyPageStyle on itself, then
 * preparePageScrollArea for each scrolled content widget. The viewport then fills with the window
 * background while the content draws transparently over it.
 */
#include "debug/DebugPainting.h"

#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QWidget>

namespace alignetta::debugpaint {

// Each tone maps to one theme colour.
QColor toneColor(DebugTone tone) {
    switch (tone) {
    case DebugTone::green: return kit::colors::systemGreen;
    case DebugTone::yellow: return kit::colors::systemYellow;
    case DebugTone::red: return kit::colors::systemRed;
    case DebugTone::primary: return kit::colors::label;
    case DebugTone::secondary: return kit::colors::secondaryLabel;
    }
    // This is reached only for a value outside the enumerators, which falls back to the primary
    // label colour.
    return kit::colors::label;
}

QColor secondary() { return kit::colors::secondaryLabel; }

QFont caption(QFont::Weight weight) { return kit::font(kit::TextStyle::caption, weight); }
QFont caption2(QFont::Weight weight) { return kit::font(kit::TextStyle::caption2, weight); }
QFont subheadline(QFont::Weight weight) { return kit::font(kit::TextStyle::subheadline, weight); }
QFont headline() { return kit::font(kit::TextStyle::headline); }

void text(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
          Qt::Alignment alignment) {
    // The text is drawn at full opacity on one fitted line within the rect, using the given
    // alignment.
    kit::drawFittedLine(painter, rect, text, font, color, 1.0, alignment);
}

void divider(QPainter& painter, qreal x, qreal y, qreal width, qreal opacity) {
    // The separator is one pixel high at the given origin, and opacity scales the separator
    // colour.
    painter.fillRect(QRectF(x, y, width, 1), kit::withOpacity(kit::colors::separator, opacity));
}

void card(QPainter& painter, const QRectF& rect) {
    QPainterPath path;
    path.addRoundedRect(rect, 10, 10);
    // 153/255 is 0.6, so the opacity passed here is 0.06 / 0.6 = 0.1.
    painter.fillPath(path, kit::withOpacity(kit::colors::secondaryLabel, 0.06 / (153.0 / 255.0)));
}

void applyPageStyle(QWidget* widget) {
    // The palette serves widgets that paint from it; the style sheet below covers line edits,
    // combo boxes, sliders, scroll areas and scroll bars.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::Window, kit::colors::windowBackground);
    palette.setColor(QPalette::WindowText, kit::colors::label);
    palette.setColor(QPalette::Base, kit::colors::controlBackground);
    palette.setColor(QPalette::Text, kit::colors::label);
    palette.setColor(QPalette::PlaceholderText, kit::colors::tertiaryLabel);
    palette.setColor(QPalette::Button, kit::colors::controlBackground);
    palette.setColor(QPalette::ButtonText, kit::colors::label);
    palette.setColor(QPalette::Highlight, kit::colors::accent);
    widget->setPalette(palette);
    // Without auto-fill, the Window colour set above would not be painted behind the page.
    widget->setAutoFillBackground(true);
    // Child widgets inherit the caption font as their default.
    widget->setFont(caption());
    widget->setStyleSheet(QStringLiteral(
        "QLineEdit, QComboBox { background: #2A2A2A; color: rgba(255,255,255,217);"
        "  border: 1px solid rgba(255,255,255,40); border-radius: 5px; padding: 3px 6px; font-size: 12px; }"
        "QLineEdit:focus { border-color: #0A84FF; }"
        "QComboBox QAbstractItemView { background: #2A2A2A; color: rgba(255,255,255,217);"
        "  selection-background-color: #0A84FF; }"
        "QSlider::groove:horizontal { height: 4px; background: rgba(255,255,255,40); border-radius: 2px; }"
        "QSlider::sub-page:horizontal { background: #0A84FF; border-radius: 2px; }"
        "QSlider::handle:horizontal { background: white; width: 14px; height: 14px; margin: -5px 0;"
        "  border-radius: 7px; }"
        "QAbstractScrollArea, QAbstractScrollArea > QWidget { background: #1E1E1E; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 10px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,60); border-radius: 4px; min-height: 24px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; }"));
}

}  // namespace alignetta::debugpaint

namespace alignetta::debugpaint {

void preparePageScrollArea(QScrollArea* area, QWidget* content) {
    area->setFrameShape(QFrame::NoFrame);
    // Widget-resizable makes the content follow the viewport size.
    area->setWidgetResizable(true);
    // A scroll bar that is always shown keeps the content width steady when the content starts or
    // stops overflowing.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area->setWidget(content);
    // The content stays transparent so the viewport's window-background fill shows through it.
    content->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(true);
    QPalette palette = area->viewport()->palette();
    palette.setColor(QPalette::Window, kit::colors::windowBackground);
    area->viewport()->setPalette(palette);
}

}  // namespace alignetta::debugpaint
