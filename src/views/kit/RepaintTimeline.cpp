/*
 * Requests repaints of one widget on a precise timer, which its Show event starts and its Hide
 * event stops through an event filter.
 */
#include "views/kit/RepaintTimeline.h"

#include <QEvent>

namespace alignetta::kit {

RepaintTimeline::RepaintTimeline(QWidget* target) : QObject(target), target_(target) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (target_) target_->update();
    });
    target->installEventFilter(this);
    // If the target is already visible, this starts the timer, because no Show event will arrive
    // for it.
    setPeriod(std::chrono::milliseconds(1000));
}

void RepaintTimeline::setPeriod(std::chrono::milliseconds period) {
    const int interval = static_cast<int>(std::max<long long>(1, period.count()));
    // Skips only when nothing would change: the same interval with the timer already running, or
    // no visible target for it to run for.
    if (timer_.interval() == interval && (timer_.isActive() || !target_ || !target_->isVisible())) return;
    timer_.setInterval(interval);
    if (target_ && target_->isVisible()) timer_.start();
}

bool RepaintTimeline::eventFilter(QObject* watched, QEvent* event) {
    if (watched == target_) {
        if (event->type() == QEvent::Show) timer_.start();
        if (event->type() == QEvent::Hide) timer_.stop();
    }
    return false;
}

}  // namespace alignetta::kit
