/*
 * Paints the countdown ring from a CountdownProgress whose start is reset each time the badge is
 * shown. It reads time from an injected clock and is repainted by a timeline at the progress's
 * redraw period.
 */
#include "views/reminders/CountdownBadgeView.h"

#include "views/kit/RepaintTimeline.h"
#include "views/reminders/ReminderColors.h"
#include "views/reminders/ReminderPainting.h"

#include <QPainter>

namespace alignetta {

CountdownBadgeView::CountdownBadgeView(ReminderColorPalette palette, QString customHex, QString customHexSecondary,
                                       double duration, bool animates, std::shared_ptr<const Clock> clock,
                                       QWidget* parent)
    : QWidget(parent),
      palette_(palette),
      customHex_(std::move(customHex)),
      customHexSecondary_(std::move(customHexSecondary)),
      clock_(clock ? std::move(clock) : SystemClock::shared()),
      countdown_{clock_->now(), duration, animates} {
    setAttribute(Qt::WA_TranslucentBackground);
    // The strokes are centred on the 38-wide circle: room for their outer half.
    setFixedSize(44, 44);
    auto* timeline = new kit::RepaintTimeline(this);
    timeline->setPeriod(countdown_.redrawPeriod());
}

// Restarting at show time means that time spent built but hidden is not counted.
void CountdownBadgeView::showEvent(QShowEvent*) { countdown_.startedAt = clock_->now(); }

void CountdownBadgeView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    ReminderPainting::paintCountdownBadge(painter, QRectF(rect()).center(), countdown_,
                                          ReminderPaletteColors::gradientColors(palette_, customHex_, customHexSecondary_),
                                          clock_->now());
}

}  // namespace alignetta
