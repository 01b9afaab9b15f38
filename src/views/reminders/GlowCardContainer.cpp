/*
 * Lays out and paints the glow card. The constructor reparents the three optional child widgets,
 * sizes the widget to the card plus shadowMargin on every side, and places the children through
 * layoutChildren, which runs again on every resize. Layout, titleRect and paintEvent share the
 * same helpers and constants (cardRect, verticalPadding, iconSize), so the children and the
 * painted header line up. A RepaintTimeline with BottomProgress's redraw period is created only
 * when both progress fields are set, and each paint reads the clock to draw the bottom line at its
 * current point. setProgressStartAt changes only the start time and asks for a repaint.
 */
#include "views/reminders/GlowCardContainer.h"

#include "views/kit/RepaintTimeline.h"
#include "views/kit/Shapes.h"
#include "views/kit/TextPainting.h"
#include "views/kit/Theme.h"
#include "views/reminders/ReminderColors.h"
#include "views/reminders/ReminderPainting.h"
#include "views/reminders/ReminderProgress.h"

#include <QPainter>

#include <cmath>

namespace alignetta {

namespace {

// Inset of every row from the card's left and right edges; bodyContentWidth subtracts it twice, so
// a 288-wide card gives 259.
constexpr double horizontalPadding = 14.5;
// Besides the logo's size, this is the least height of the header row, and the title starts
// iconSize + 12 from the content's left edge.
constexpr double iconSize = 34;
constexpr double titleSize = 14.5;

// Applied at both the top and the bottom in layoutChildren, but only at the top in
// cardHeightFitting.
double verticalPadding(bool showsHeader) { return showsHeader ? 13 : 11; }

// The rows space their items and put a flexible space of at least some width
// between the last two, so the gap before a trailing item is the item spacing
// on both sides of that space plus its least width.
double minimumBodyGap(bool showsHeader) { return showsHeader ? 16 + 8 + 16 : 12 + 4 + 12; }
// 34 in all, kept free between the title's right edge and the header trailing item.
constexpr double minimumTitleGap = 12 + 10 + 12;

// A widget's size hint grown to at least its minimum size; the clamp turns an invalid hint of (-1,
// -1) into 0. A null widget yields 0 × 0.
QSizeF preferredSize(const QWidget* widget) {
    if (!widget) return {0, 0};
    const QSize hint = widget->sizeHint().expandedTo(widget->minimumSize());
    return QSizeF(std::max(0, hint.width()), std::max(0, hint.height()));
}

}  // namespace

// Reparenting makes the container the children's Qt owner; the QPointer fields read as null if a
// child is deleted elsewhere. layoutChildren is called directly so the children are placed at once
// rather than on a later resize event.
GlowCardContainer::GlowCardContainer(Options options, QWidget* headerTrailing, QWidget* bodyTrailing,
                                     QWidget* bodyContent, std::shared_ptr<const Clock> clock, QWidget* parent)
    : QWidget(parent),
      options_(std::move(options)),
      headerTrailing_(headerTrailing),
      bodyTrailing_(bodyTrailing),
      bodyContent_(bodyContent),
      clock_(clock ? std::move(clock) : SystemClock::shared()) {
    // Leaves the shadow margin around the card transparent, so only the card, its shadows and its
    // glow cover what lies beneath.
    setAttribute(Qt::WA_TranslucentBackground);
    for (QWidget* child : {headerTrailing, bodyTrailing, bodyContent}) {
        if (child) child->setParent(this);
    }
    // Same condition that paintEvent uses to draw the line, so the timeline exists exactly when
    // there is a line to draw.
    if (options_.progressStartAt && options_.progressDuration) {
        timeline_ = new kit::RepaintTimeline(this);
        timeline_->setPeriod(BottomProgress::redrawPeriod);
    }
    resize(sizeHint());
    layoutChildren();
}

// Example: a 288-wide card gives 288 − 2 × 14.5 = 259.
double GlowCardContainer::bodyContentWidth(double cardWidth) { return cardWidth - 2 * horizontalPadding; }

// With a header and 40 of content: 13 + (34 + 14) + 40 + 8 = 109. Without a header: 11 + 40 + 8 =
// 59. No bottom padding is added, only the 8.
double GlowCardContainer::cardHeightFitting(double contentHeight, bool showsHeader) {
    constexpr double minimumBottomInset = 8;
    const double header = showsHeader ? iconSize + 14 : 0;
    return verticalPadding(showsHeader) + header + contentHeight + minimumBottomInset;
}

// ceil rounds fractional card sizes up; the default 288 × 118 card gives a 376 × 206 widget.
QSize GlowCardContainer::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(options_.cardWidth + 2 * shadowMargin)),
                 static_cast<int>(std::ceil(options_.cardHeight + 2 * shadowMargin)));
}

QRectF GlowCardContainer::cardRect() const {
    return QRectF(shadowMargin, shadowMargin, options_.cardWidth, options_.cardHeight);
}

// Mirrors the header geometry of layoutChildren: the row is as tall as the taller of the icon and
// the trailing item. With a 22-wide trailing item, the right edge is 22 + 34 = 56 in from the
// content's right edge. The width clamps at 0 when the trailing item leaves no room.
QRectF GlowCardContainer::titleRect() const {
    if (!options_.showsHeader) return {};
    const QRectF content = cardRect().adjusted(horizontalPadding, verticalPadding(true), -horizontalPadding, 0);
    const QSizeF trailing = preferredSize(headerTrailing_);
    const double rowHeight = std::max(iconSize, trailing.height());
    const double left = content.left() + iconSize + 12;
    const double right = content.right() - (headerTrailing_ ? trailing.width() + minimumTitleGap : 0);
    return QRectF(left, content.top(), std::max(0.0, right - left), rowHeight);
}

// The duration and the timeline stay as they are, so without a duration this still draws no line.
void GlowCardContainer::setProgressStartAt(const QDateTime& at) {
    options_.progressStartAt = at;
    update();
}

void GlowCardContainer::resizeEvent(QResizeEvent*) { layoutChildren(); }

// The content rectangle is the card inset by both paddings. With a header, the header row sits on
// top, then a 14 gap, then the body, which takes the rest. The body trailing item sits right and
// centred vertically, and the content fills what is left to its left.
void GlowCardContainer::layoutChildren() {
    const QRectF card = cardRect();
    const bool header = options_.showsHeader;
    const QRectF content = card.adjusted(horizontalPadding, verticalPadding(header), -horizontalPadding,
                                         -verticalPadding(header));
    double bodyTop = content.top();
    if (header) {
        const QSizeF trailing = preferredSize(headerTrailing_);
        const double rowHeight = std::max(iconSize, trailing.height());
        if (headerTrailing_) {
            // Flush with the content's right edge and centred vertically in the header row.
            headerTrailing_->setGeometry(QRectF(content.right() - trailing.width(),
                                                content.top() + (rowHeight - trailing.height()) / 2, trailing.width(),
                                                trailing.height())
                                             .toRect());
        }
        // The 14 gap matches the iconSize + 14 that cardHeightFitting reserves for the header.
        bodyTop = content.top() + rowHeight + 14;
    } else if (headerTrailing_) {
        // A close button stays in the corner when the header is hidden.
        const QSizeF trailing = preferredSize(headerTrailing_);
        // Placed 10 from the card's own top and right edges, ignoring the content padding.
        headerTrailing_->setGeometry(
            QRectF(card.right() - 10 - trailing.width(), card.top() + 10, trailing.width(), trailing.height()).toRect());
    }
    // The height clamps at 0 when the header leaves no room in a short card.
    const QRectF body(content.left(), bodyTop, content.width(), std::max(0.0, content.bottom() - bodyTop));
    const QSizeF trailing = preferredSize(bodyTrailing_);
    // Without a header, the body trailing item sits 22 further in from the right edge.
    const double trailingPadding = header ? 0 : 22;
    double contentRight = body.right();
    if (bodyTrailing_) {
        const double left = body.right() - trailingPadding - trailing.width();
        bodyTrailing_->setGeometry(QRectF(left, body.center().y() - trailing.height() / 2, trailing.width(),
                                          trailing.height())
                                       .toRect());
        // Example with a header and a 22-wide trailing item: the content's right edge ends 22 + 40
        // = 62 before the body's right edge.
        contentRight = left - minimumBodyGap(header);
    }
    if (bodyContent_) {
        // The content takes the width it is offered and the height it needs
        // at that width; a content taller than the row runs into the bottom
        // padding rather than being cut.
        const double width = std::max(0.0, contentRight - body.left());
        // heightForWidth is asked at the truncated integer width; widgets without height-for-width
        // give their preferred height.
        const double wanted = bodyContent_->hasHeightForWidth() ? bodyContent_->heightForWidth(static_cast<int>(width))
                                                                : preferredSize(bodyContent_).height();
        // Keeps the content at least 1 tall even when the wanted height is 0 or negative.
        const double height = std::max(wanted, 1.0);
        const double top = height <= body.height() ? body.center().y() - height / 2 : body.top();
        // toAlignedRect grows the rectangle outward to whole pixels, so fractional edges are not
        // cut.
        bodyContent_->setGeometry(QRectF(body.left(), top, width, height).toAlignedRect());
    }
}

// Drawn back to front: the shadows, the fill, the rim, then the header, and the progress line
// last.
void GlowCardContainer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    // Three gradient colours; colors[1], the middle one, tints the glow.
    const auto colors = ReminderPaletteColors::gradientColors(options_.palette, options_.customHex,
                                                              options_.customHexSecondary);
    const QPainterPath shape = kit::roundedRectPath(card, ReminderPainting::cardCornerRadius);
    // A dark drop shadow 14 below the card, then an unshifted glow in the middle colour.
    kit::paintShadow(painter, shape, kit::black(0.45), 20, QPointF(0, 14));
    kit::paintShadow(painter, shape, kit::withOpacity(colors[1], 0.28), 18);
    ReminderPainting::paintReminderCardFill(painter, card, QStringLiteral("#262421"), 0.06);
    const auto rim = kit::LinearGradient::leadingToTrailing({colors[0], colors[1], colors[2]});
    kit::strokePath(painter, shape, rim.brush(card), 1.35);

    if (options_.showsHeader) {
        const QRectF title = titleRect();
        ReminderPainting::paintPostureIcon(painter, QRectF(title.left() - 12 - iconSize, title.top(), iconSize,
                                                           title.height()));
        // The icon goes 12 + iconSize left of the title, which puts it at the content's left edge,
        // the same offset titleRect used.
        kit::drawFittedLine(painter, title, options_.title, kit::font(titleSize, QFont::DemiBold), kit::white(0.96));
    }
    if (options_.progressStartAt && options_.progressDuration) {
        // An explicit progressGradient wins over the one derived from the palette.
        const kit::LinearGradient gradient =
            options_.progressGradient.value_or(ReminderPaletteColors::linearGradient(
                options_.palette, options_.customHex, options_.customHexSecondary));
        // The line's state is computed from the start, the duration and clock_->now(), taken anew
        // on each paint.
        ReminderPainting::paintBottomProgressBorder(painter, card,
                                                    BottomProgress{*options_.progressStartAt, *options_.progressDuration},
                                                    gradient, clock_->now());
    }
}

}  // namespace alignetta
