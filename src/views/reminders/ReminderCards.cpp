/*
 * Draws the two reminder cards from a shared ReminderToastState. The common base keeps that state,
 * the dismiss action, a clock and a repaint timeline; on each change signal it re-reads the redraw
 * period and repaints. Press, move and release pass through TapOrDrag, and the dismiss action runs
 * only for a click that ends inside the card's current hit area. The popup card draws at a fixed
 * margin. The notch pill is scaled horizontally by the state's presentation progress and faded
 * through an opacity layer. Its pillRect and visiblePillRect feed painting, hit testing and the
 * size hint.
 */
#include "views/reminders/ReminderCards.h"

#include "views/kit/OpacityLayer.h"
#include "views/kit/RepaintTimeline.h"
#include "views/kit/Shapes.h"
#include "views/kit/Theme.h"
#include "views/reminders/NotchReminderScreenLayout.h"
#include "views/reminders/ReminderColors.h"
#include "views/reminders/ReminderPainting.h"
#include "views/reminders/ReminderProgress.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace alignetta {

namespace {

// Redraw often only while something moves with the clock.
std::chrono::milliseconds cardRedrawPeriod(const ReminderToastState& state) {
    return RecoveryProgress::of(state).redrawPeriod();
}

}  // namespace

// A null clock falls back to the shared system clock, so clock_ is set whenever painting asks it
// for now().
ReminderCardView::ReminderCardView(std::shared_ptr<ReminderToastState> state, std::function<void()> onDismiss,
                                   std::shared_ptr<const Clock> clock, QWidget* parent)
    : QWidget(parent),
      state_(std::move(state)),
      onDismiss_(std::move(onDismiss)),
      clock_(clock ? std::move(clock) : SystemClock::shared()),
      timeline_(new kit::RepaintTimeline(this)) {
    // Keeps the margins around the card, where the shadows fall, see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    // The receiver is this widget, so Qt drops the connection when the card is destroyed, even
    // though the state is shared and may outlive it.
    connect(state_.get(), &ReminderToastState::changed, this, [this] {
        // The period is refreshed before the repaint, so a hold that starts or ends changes the
        // redraw rate from this change on.
        refreshTimeline();
        update();
    });
    // Sets the period for the state as it already is, since no change signal has arrived yet.
    refreshTimeline();
}

void ReminderCardView::refreshTimeline() { timeline_->setPeriod(cardRedrawPeriod(*state_)); }

QPainterPath ReminderCardView::hitArea() const { return currentHitArea(); }

void ReminderCardView::mousePressEvent(QMouseEvent* event) { gesture_.press(this, *event); }

void ReminderCardView::mouseMoveEvent(QMouseEvent* event) { gesture_.move(this, *event); }

void ReminderCardView::mouseReleaseEvent(QMouseEvent* event) {
    // release() is evaluated before the hit test, so the gesture always finishes. A drag, or a
    // click ending outside the card's current shape (for the notch pill, its narrowed width),
    // never dismisses.
    const bool click = gesture_.release(*event);
    if (click && currentHitArea().contains(event->position()) && onDismiss_) onDismiss_();
}

ReminderToastView::ReminderToastView(std::shared_ptr<ReminderToastState> state, ReminderColorPalette palette,
                                     QString customHex, QString customHexSecondary, std::function<void()> onDismiss,
                                     std::shared_ptr<const Clock> clock, QWidget* parent)
    : ReminderCardView(std::move(state), std::move(onDismiss), std::move(clock), parent),
      palette_(palette),
      customHex_(std::move(customHex)),
      customHexSecondary_(std::move(customHexSecondary)) {
    // The size is set here because the panel reads size() to frame the window around the card.
    resize(sizeHint());
}

// The card sits margin in from the top-left. With the 317 × 67 body, sizeHint gives 317 + 88 = 405
// by 67 + 88 = 155.
QRectF ReminderToastView::cardRect() const { return QRectF(margin, margin, reminderCardWidth, reminderCardHeight); }

QSize ReminderToastView::sizeHint() const {
    return QSize(static_cast<int>(std::ceil(reminderCardWidth + 2 * margin)),
                 static_cast<int>(std::ceil(reminderCardHeight + 2 * margin)));
}

QPainterPath ReminderToastView::currentHitArea() const {
    return kit::roundedRectPath(cardRect(), ReminderPainting::cardCornerRadius);
}

void ReminderToastView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = cardRect();
    const auto colors = ReminderPaletteColors::gradientColors(palette_, customHex_, customHexSecondary_);
    const QPainterPath shape = kit::roundedRectPath(card, ReminderPainting::cardCornerRadius);
    // Both shadows go down before the fill and body, and the rim is stroked last, so it lies over
    // everything at the card's edge.
    kit::paintShadow(painter, shape, kit::black(0.5), 20, QPointF(0, 14));
    // The glow takes the palette's middle stop.
    kit::paintShadow(painter, shape, kit::withOpacity(colors[1], 0.18), 16);
    ReminderPainting::paintReminderCardFill(painter, card, QStringLiteral("#111111"), 0.035);
    ReminderPainting::paintReminderBody(painter, card, *state_, clock_->now());
    const auto rim = kit::LinearGradient::leadingToTrailing({colors[0], colors[1], colors[2]});
    kit::strokePath(painter, shape, rim.brush(card), 1.2);
}

NotchReminderView::NotchReminderView(std::shared_ptr<ReminderToastState> state, double cutoutWidth,
                                     std::function<void()> onDismiss, std::shared_ptr<const Clock> clock,
                                     QWidget* parent)
    : ReminderCardView(std::move(state), std::move(onDismiss), std::move(clock), parent), cutoutWidth_(cutoutWidth) {
    resize(sizeHint());
}

double NotchReminderView::notchHeight() const { return NotchPillGeometry::notchHeight(cutoutWidth_); }

QRectF NotchReminderView::pillRect() const {
    // The pill's top is at 0, so it meets the notch, and it is as tall as the body plus the notch
    // band; only the sides have margin.
    return QRectF(sideMargin, 0, reminderCardWidth, reminderCardHeight + notchHeight());
}

QRectF NotchReminderView::visiblePillRect() const {
    const QRectF pill = pillRect();
    // Worked example: a scale of 0.5 on the 317-wide pill gives 158.5, centred at 40 + 158.5 =
    // 198.5, so the left edge is 119.25.
    const double scale =
        NotchPillGeometry::horizontalScale(cutoutWidth_, reminderCardWidth, state_->presentationProgress());
    const double width = pill.width() * scale;
    return QRectF(pill.center().x() - width / 2, pill.top(), width, pill.height());
}

double NotchReminderView::currentOpacity() const { return NotchPillGeometry::opacity(state_->presentationProgress()); }

QSize NotchReminderView::sizeHint() const {
    const QRectF pill = pillRect();
    // The margins go on both sides but only below, since the top edge is flush with the screen.
    return QSize(static_cast<int>(std::ceil(pill.width() + 2 * sideMargin)),
                 static_cast<int>(std::ceil(pill.height() + bottomMargin)));
}

// The hit area follows the visible width, so a click on a side not yet opened does not dismiss.
QPainterPath NotchReminderView::currentHitArea() const {
    QPainterPath path;
    path.addRect(visiblePillRect());
    return path;
}

void NotchReminderView::paintEvent(QPaintEvent*) {
    const QRectF pill = pillRect();
    const double scale =
        NotchPillGeometry::horizontalScale(cutoutWidth_, reminderCardWidth, state_->presentationProgress());
    // At zero or negative scale nothing is painted and no layer is made.
    if (scale <= 0) return;
    // The pill fades as one picture, shadows included: draw it into a layer
    // and lay that down at the pill's opacity.
    kit::OpacityLayer layer(this, currentOpacity());
    QPainter& painter = layer.painter();
    // Content and background scale together about the pill's centre.
    painter.translate(pill.center().x(), 0);
    painter.scale(scale, 1);
    painter.translate(-pill.center().x(), 0);
    // Only the bottom corners are rounded, leaving the top square against the notch.
    const QPainterPath shape = kit::bottomRoundedRectPath(pill, ReminderPainting::cardCornerRadius);
    kit::paintShadow(painter, shape, kit::black(0.16), 24, QPointF(0, 4));
    kit::paintShadow(painter, shape, kit::black(0.08), 10);
    painter.fillPath(shape, Qt::black);
    painter.fillPath(shape, kit::LinearGradient::topLeadingToBottomTrailing({kit::white(0.035), kit::white(0)}).brush(pill));
    // The body starts one notch height down, so the headline and bars sit below the band.
    const QRectF body(pill.left(), pill.top() + notchHeight(), reminderCardWidth, reminderCardHeight);
    ReminderPainting::paintReminderBody(painter, body, *state_, clock_->now());
}

}  // namespace alignetta
