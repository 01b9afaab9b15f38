/*
 * Paints the feature-detection status card and sizes it by width. geometry lays out the ring, the
 * title and detail stack, and the trailing dot and status text for a given status and width.
 * heightForWidth and paintEvent both call it with the status evaluated from the current landmarks,
 * live flag and providers, so the measured and painted layouts agree. Text is wrapped to at most
 * two lines by wrappedLines, and paintEvent wraps again at the widths that geometry produced.
 */
#include "views/calibration/DetectionStatusLineView.h"

#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace alignetta {

namespace {

// Layout metrics in pixels: card padding, gaps, the ring's diameter, the status dot and its gap,
// and the two-line cap on wrapped text.
constexpr qreal kPaddingX = 18;
constexpr qreal kPaddingY = 14;
constexpr qreal kGap = 14;
constexpr qreal kRing = 34;
constexpr qreal kLineGap = 3;
constexpr qreal kDot = 8;
constexpr qreal kDotGap = 8;
constexpr int kMaxLines = 2;

// The title uses the subheadline's pixel size at demi-bold, and the status text shares that font.
QFont titleFont() { return kit::font(kit::textStyleSpec(kit::TextStyle::subheadline).pixelSize, QFont::DemiBold); }
QFont detailFont() { return kit::font(kit::TextStyle::caption); }
QFont statusFont() { return titleFont(); }
QFont symbolFont() { return kit::font(16, QFont::DemiBold); }

// Lines of `text` wrapped at words to `width`, at most kMaxLines, the last
// one elided when more would be needed.
QStringList wrappedLines(const QString& text, const QFont& font, qreal width) {
    QStringList lines;
    // Empty text or no width gives no lines, so the caller's height for that block is zero.
    if (text.isEmpty() || width <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    const QFontMetricsF metrics(font);
    layout.beginLayout();
    for (int i = 0; i < kMaxLines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        QString part = text.mid(line.textStart(), line.textLength());
        // On the last allowed line, if text remains past it, the whole remainder is used instead,
        // with its whitespace collapsed and elided to the width. Example: text needing three lines
        // gives the first line plus an elided second.
        if (i == kMaxLines - 1 && line.textStart() + line.textLength() < text.size()) {
            part = metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
        }
        lines << part.trimmed();
    }
    layout.endLayout();
    return lines;
}

// Rounded up so a block sized from it is never narrower than its text; an empty list gives 0.
qreal widestLine(const QStringList& lines, const QFont& font) {
    const QFontMetricsF metrics(font);
    qreal widest = 0;
    for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
    return std::ceil(widest);
}

// Each line gets its own row one font height tall, stacked down from box.top and aligned
// horizontally as asked.
void drawLines(QPainter& painter, const QRectF& box, const QStringList& lines, const QFont& font, const QColor& color,
               Qt::Alignment horizontal) {
    const qreal height = QFontMetricsF(font).height();
    painter.setFont(font);
    painter.setPen(color);
    qreal y = box.top();
    for (const QString& line : lines) {
        painter.drawText(QRectF(box.left(), y, box.width(), height), horizontal | Qt::AlignVCenter | Qt::TextSingleLine,
                         line);
        y += height;
    }
}

}  // namespace

DetectionStatusLineView::DetectionStatusLineView(QWidget* parent) : kit::LiveCardWidget(parent) {
    // Fixed vertically with height-for-width, so a layout asks heightForWidth for each width it
    // tries.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void DetectionStatusLineView::setLandmarks(std::vector<TrackedJoint> landmarks) {
    landmarks_ = std::move(landmarks);
    // The status text, and with it the wrapped height, may change with the landmarks;
    // updateGeometry makes the layout ask for the height again.
    updateGeometry();
    update();
}

void DetectionStatusLineView::setSessionLive(bool live) {
    if (live == isSessionLive_) return;
    isSessionLive_ = live;
    updateGeometry();
    update();
}

void DetectionStatusLineView::setMissingFeatureLabelsProvider(DetectionStatusLine::LabelsProvider provider) {
    // A null provider falls back to the default instead of being stored.
    missingProvider_ = provider ? std::move(provider) : DetectionStatusLine::defaultMissingFeatureLabels();
    update();
}

void DetectionStatusLineView::setLowConfidenceShoulderLabelsProvider(DetectionStatusLine::LabelsProvider provider) {
    lowShoulderProvider_ = provider ? std::move(provider) : DetectionStatusLine::defaultLowConfidenceShoulderLabels();
    update();
}

DetectionStatusLine::Status DetectionStatusLineView::status() const {
    return DetectionStatusLine::evaluate(landmarks_, isSessionLive_, missingProvider_, lowShoulderProvider_);
}

DetectionStatusLineView::Geometry DetectionStatusLineView::geometry(const DetectionStatusLine::Status& status,
                                                                     qreal width) {
    Geometry g;
    const qreal inner = std::max(0.0, width - 2 * kPaddingX);
    const qreal textRoom = std::max(0.0, inner - kRing - 2 * kGap);
    // The status text takes what it needs up to a little over half of the
    // room; the title and detail take the rest.
    const qreal statusNatural = std::ceil(QFontMetricsF(statusFont()).horizontalAdvance(status.text));
    // At width 560, inner = 524 and textRoom = 524 − 34 − 28 = 462, so the status text may take up
    // to 462 × 0.55 − 16 ≈ 238 before it wraps.
    const qreal statusWidth = std::min(statusNatural, std::max(0.0, textRoom * 0.55 - kDot - kDotGap));
    const QStringList statusLines = wrappedLines(status.text, statusFont(), statusWidth);
    const qreal statusBlockWidth = widestLine(statusLines, statusFont());
    const qreal statusHeight = statusLines.size() * QFontMetricsF(statusFont()).height();

    // Whatever the status block and its dot leave goes to the title and detail, and a negative
    // remainder clamps to zero.
    const qreal leftWidth = std::max(0.0, textRoom - statusBlockWidth - kDot - kDotGap);
    const qreal titleHeight = QFontMetricsF(titleFont()).height();
    QStringList detailLines;
    if (status.detail) detailLines = wrappedLines(*status.detail, detailFont(), leftWidth);
    const qreal detailHeight = detailLines.size() * QFontMetricsF(detailFont()).height();
    const qreal stackHeight = titleHeight + (detailLines.isEmpty() ? 0 : kLineGap + detailHeight);

    // The row is as tall as its tallest part and at least the 34 ring, so the card is at least 62
    // high.
    const qreal rowHeight = std::max({kRing, stackHeight, statusHeight, kDot});
    g.height = std::ceil(rowHeight + 2 * kPaddingY);
    // Every part is centred vertically on this line.
    const qreal centreY = kPaddingY + rowHeight / 2;

    g.ring = QRectF(kPaddingX, centreY - kRing / 2, kRing, kRing);
    const qreal stackTop = centreY - stackHeight / 2;
    g.title = QRectF(g.ring.right() + kGap, stackTop, leftWidth, titleHeight);
    if (!detailLines.isEmpty()) g.detail = QRectF(g.title.left(), g.title.bottom() + kLineGap, leftWidth, detailHeight);
    const qreal right = width - kPaddingX;
    // The status block ends at the right padding, and the dot sits kDotGap to its left.
    g.statusText = QRectF(right - statusBlockWidth, centreY - statusHeight / 2, statusBlockWidth, statusHeight);
    g.dot = QRectF(g.statusText.left() - kDotGap - kDot, centreY - kDot / 2, kDot, kDot);
    return g;
}

// Preferred width 560 and minimum 260, each with the height the current status needs at that
// width.
QSize DetectionStatusLineView::sizeHint() const { return {560, heightForWidth(560)}; }

QSize DetectionStatusLineView::minimumSizeHint() const { return {260, heightForWidth(260)}; }

int DetectionStatusLineView::heightForWidth(int width) const {
    return static_cast<int>(geometry(status(), width).height);
}

void DetectionStatusLineView::paintEvent(QPaintEvent* event) {
    kit::LiveCardWidget::paintEvent(event);
    const DetectionStatusLine::Status current = status();
    const QColor color = DetectionStatusLine::color(current.tone);
    const Geometry g = geometry(current, width());

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    const qreal ringLine = 2;
    painter.setPen(QPen(color, ringLine));
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen width so the stroked ring stays inside its rect.
    painter.drawEllipse(g.ring.adjusted(ringLine / 2, ringLine / 2, -ringLine / 2, -ringLine / 2));
    // The symbol is drawn at the size of a 16 pt glyph: about the cap height.
    const qreal glyph = std::round(QFontMetricsF(symbolFont()).capHeight() * 1.25);
    kit::paintSymbol(painter, current.symbol,
                     QRectF(g.ring.center().x() - glyph / 2, g.ring.center().y() - glyph / 2, glyph, glyph), color);

    drawLines(painter, g.title, {DetectionStatusLine::title}, titleFont(), kit::colors::label, Qt::AlignLeft);
    // The detail is wrapped again at the width geometry gave it, the same width it was measured
    // at.
    if (current.detail && !g.detail.isEmpty()) {
        drawLines(painter, g.detail, wrappedLines(*current.detail, detailFont(), g.detail.width()), detailFont(),
                  kit::colors::secondaryLabel, Qt::AlignLeft);
    }

    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(g.dot);
    // Wrapped again with one pixel of slack over the measured block width, so the lines found in
    // geometry still fit.
    drawLines(painter, g.statusText, wrappedLines(current.text, statusFont(), g.statusText.width() + 1), statusFont(),
              color, Qt::AlignRight);
}

}  // namespace alignetta
