#pragma once

#include "model/Enumerations.h"
#include "platform/Scheduler.h"
#include "views/reminders/ReminderProgress.h"

#include <QWidget>

#include <memory>

namespace alignetta::kit {
class RepaintTimeline;
}

namespace alignetta {

// A 38 × 38 ring (in a 44 × 44 widget, so its strokes are not cut) that counts `duration` seconds down from the moment the badge
// appears: the palette-gradient arc shrinks clockwise from the top and the
// seconds left sit in the middle. Showing the badge again restarts it.
// Without animation it stands at the full duration.
class CountdownBadgeView final : public QWidget {
public:
    CountdownBadgeView(ReminderColorPalette palette, QString customHex, QString customHexSecondary, double duration,
                       bool animates, std::shared_ptr<const Clock> clock = SystemClock::shared(),
                       QWidget* parent = nullptr);

    const CountdownProgress& countdown() const { return countdown_; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ReminderColorPalette palette_;
    QString customHex_;
    QString customHexSecondary_;
    std::shared_ptr<const Clock> clock_;
    CountdownProgress countdown_;
};

}  // namespace alignetta
