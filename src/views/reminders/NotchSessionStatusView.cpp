/*
 * Paints the session-status notch panel: a black pill hanging from the notch band, with a title,
 * up to two detail lines and a round symbol icon in its lower part. NotchSessionStatusLayout
 * computes the pill, body, icon and text column once from the cutout width. The view shifts them
 * by sideMargin and takes its scale and opacity from the shared state's presentationProgress,
 * repainting on changed. A release that the gesture reports as a click inside the visible part of
 * the pill calls onDismiss.
 */
#include "views/reminders/NotchSessionStatusView.h"

#include "views/kit/LinearGradient.h"
#include "views/kit/OpacityLayer.h"
#include "views/kit/Shapes.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/reminders/NotchReminderScreenLayout.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace alignetta {

namespace {
constexpr double titleSize = 16.5;
constexpr double detailSize = 10.5;
constexpr double columnSpacing = 4;
constexpr double cornerRadius = 26;

QFont titleFont() { return kit::font(titleSize, QFont::Bold, kit::FontDesign::rounded); }
QFont detailFont() { return kit::font(detailSize, QFont::Medium); }

// Lines the detail text takes at `width`, at most two.
int detailLineCount(const QString& text, double width) {
    // An empty detail gives 0 lines, so paintEvent centres the title alone, with no spacing below
    // it.
    if (text.isEmpty()) return 0;
    QTextLayout layout(text, detailFont());
    QTextOption option;
    // Long words that do not fit break anywhere instead of overflowing.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    // Stops after two lines even when the text needs more, the same limit drawWrappedText is
    // given.
    while (lines < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        ++lines;
    }
    layout.endLayout();
    return lines;
}
}  // namespace

void SessionStatusNotchState::setPresentationProgress(double progress) {
    // Exact comparison, so setting the same progress again emits nothing and causes no repaint.
    if (progress == presentationProgress_) return;
    presentationProgress_ = progress;
    emit changed();
}

// pill and body read bandHeight, which is set first only if it is declared before them in the
// class. Example: a 200 cutout gives a band of 34, and the body starts at y = 34.
NotchSessionStatusLayout::NotchSessionStatusLayout(double cutoutWidth)
    : bandHeight(NotchPillGeometry::notchHeight(cutoutWidth)),
      pill(0, 0, overlayWidth, bodyHeight + bandHeight),
      body(0, bandHeight, overlayWidth, bodyHeight) {
    // 18 points at the sides, 9 above and below; the icon keeps 4 points of
    // its own on its trailing side and sits 14 from the text.
    const QRectF content = body.adjusted(18, 9, -18, -9);
    // The icon keeps 4 clear of the content's right edge and sits 1 above the vertical centre; the
    // text column is raised 1.5 and ends 14 before the icon.
    const double iconRight = content.right() - 4;
    icon = QRectF(iconRight - iconSize, content.center().y() - iconSize / 2 - 1, iconSize, iconSize);
    textColumn = QRectF(content.left(), content.top() - 1.5, icon.left() - 14 - content.left(), content.height());
}

// A title containing "resumed", in any case, gets a checkmark; every other title gets a pause
// symbol.
kit::Symbol sessionStatusSymbol(const QString& title) {
    return title.contains(QStringLiteral("resumed"), Qt::CaseInsensitive) ? kit::Symbol::checkmark : kit::Symbol::pause;
}

NotchSessionStatusView::NotchSessionStatusView(std::shared_ptr<SessionStatusNotchState> state, QString title,
                                               QString detailText, double cutoutWidth, std::function<void()> onDismiss,
                                               QWidget* parent)
    : QWidget(parent),
      state_(std::move(state)),
      title_(std::move(title)),
      detailText_(std::move(detailText)),
      cutoutWidth_(cutoutWidth),
      onDismiss_(std::move(onDismiss)),
      layout_(cutoutWidth) {
    setAttribute(Qt::WA_TranslucentBackground);
    // qOverload selects the argument-less update(), so every progress change schedules a repaint.
    connect(state_.get(), &SessionStatusNotchState::changed, this, qOverload<>(&QWidget::update));
    resize(sizeHint());
}

// Shifting by sideMargin leaves room at both sides for the shadows.
QRectF NotchSessionStatusView::pillRect() const { return layout_.pill.translated(sideMargin, 0); }

QRectF NotchSessionStatusView::visiblePillRect() const {
    const QRectF pill = pillRect();
    // Scales against overlayWidth, the full pill width.
    const double width = pill.width() * NotchPillGeometry::horizontalScale(cutoutWidth_, NotchSessionStatusLayout::overlayWidth,
                                                                           state_->presentationProgress());
    return QRectF(pill.center().x() - width / 2, pill.top(), width, pill.height());
}

QSize NotchSessionStatusView::sizeHint() const {
    const QRectF pill = pillRect();
    // Margins at both sides but only at the bottom, since the pill hangs from the widget's top
    // edge.
    return QSize(static_cast<int>(std::ceil(pill.width() + 2 * sideMargin)),
                 static_cast<int>(std::ceil(pill.height() + bottomMargin)));
}

void NotchSessionStatusView::paintEvent(QPaintEvent*) {
    const double progress = state_->presentationProgress();
    const double scale = NotchPillGeometry::horizontalScale(cutoutWidth_, NotchSessionStatusLayout::overlayWidth, progress);
    // The rest of this paint is skipped at a scale of 0 or below.
    if (scale <= 0) return;
    kit::OpacityLayer layer(this, NotchPillGeometry::opacity(progress));
    QPainter& painter = layer.painter();
    // The sideMargin shift comes first, so the following scale works about the pill's centre in
    // layout coordinates.
    painter.translate(sideMargin, 0);
    const QRectF pill = layout_.pill;
    // Background and content scale together about the pill's centre.
    painter.translate(pill.center().x(), 0);
    painter.scale(scale, 1);
    painter.translate(-pill.center().x(), 0);

    // Only the bottom corners are rounded; the top edge is flat against the screen's top.
    const QPainterPath shape = kit::bottomRoundedRectPath(pill, cornerRadius);
    kit::paintShadow(painter, shape, kit::black(0.16), 24, QPointF(0, 4));
    kit::paintShadow(painter, shape, kit::black(0.08), 10);
    painter.fillPath(shape, Qt::black);
    painter.fillPath(shape, kit::LinearGradient::topLeadingToBottomTrailing({kit::white(0.035), kit::white(0)}).brush(pill));

    // The text column, centred as a block in its rectangle.
    const QRectF column = layout_.textColumn;
    const double titleHeight = kit::tightLineHeight(titleSize);
    // The line count at the column's width sets the detail height: 0, 1 or 2 tight lines.
    const int lines = detailLineCount(detailText_, column.width());
    const double detailHeight = lines * kit::tightLineHeight(detailSize);
    // The 4 spacing counts only when there is a detail.
    const double blockHeight = titleHeight + (lines > 0 ? columnSpacing + detailHeight : 0);
    const double top = column.center().y() - blockHeight / 2;
    kit::drawFittedLine(painter, QRectF(column.left(), top, column.width(), titleHeight), title_, titleFont(),
                        kit::white(0.98), 0.75);
    if (lines > 0) {
        kit::drawWrappedText(painter, QRectF(column.left(), top + titleHeight + columnSpacing, column.width(), detailHeight),
                             detailText_, detailFont(), kit::white(0.72), 2);
    }

    // The icon: a faint glassy circle with the symbol in the middle.
    const QRectF icon = layout_.icon;
    painter.setPen(Qt::NoPen);
    painter.setBrush(kit::LinearGradient::topLeadingToBottomTrailing({kit::white(0.24), kit::white(0.10)}).brush(icon));
    painter.drawEllipse(icon);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(kit::white(0.12), 1));
    // Inset by half a pixel so the 1-wide ring stays inside the filled disc.
    painter.drawEllipse(icon.adjusted(0.5, 0.5, -0.5, -0.5));
    constexpr double symbolSize = 13;
    const QRectF symbolBox(icon.center().x() - symbolSize / 2, icon.center().y() - symbolSize / 2, symbolSize, symbolSize);
    kit::paintSymbol(painter, sessionStatusSymbol(title_), symbolBox, kit::white(0.92));
}

void NotchSessionStatusView::mousePressEvent(QMouseEvent* event) { gesture_.press(this, *event); }

void NotchSessionStatusView::mouseReleaseEvent(QMouseEvent* event) {
    // release reports whether the press and release formed a click rather than a drag.
    const bool click = gesture_.release(*event);
    // The test uses the visible, scaled pill, so while the pill is still opening, a click on a
    // part not yet shown does not dismiss. An empty onDismiss_ is skipped.
    if (click && visiblePillRect().contains(event->position()) && onDismiss_) onDismiss_();
}

}  // namespace alignetta
