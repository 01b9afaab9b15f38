#pragma once

#include "model/Enumerations.h"
#include "monitoring/ReminderToastState.h"
#include "platform/Scheduler.h"
#include "views/reminders/TapOrDrag.h"

#include <QWidget>

#include <memory>

namespace alignetta::kit {
class RepaintTimeline;
}

namespace alignetta {

class GlowCardContainer;

// The prompt shown while the session recalibrates: "Straighten Up" and
// "Mini-recalibration in process." with a line along the bottom that fills
// over the prompt's duration. Neither form reacts to clicks.

// The floating card: a GlowCardContainer (288 × 118) with the logo and
// "Alignetta" in its header. The line restarts whenever the card is shown.
class MiniRecalibrationToastView final : public QWidget {
public:
    MiniRecalibrationToastView(ReminderColorPalette palette, QString customHex, QString customHexSecondary,
                               double duration, std::shared_ptr<const Clock> clock = SystemClock::shared(),
                               QWidget* parent = nullptr);

    QRectF cardRect() const;
    QDateTime startedAt() const;
    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    // Dragging moves the card's window; clicks do nothing.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::shared_ptr<const Clock> clock_;
    GlowCardContainer* card_;
    TapOrDrag gesture_{true};
};

// The notch form: a black rounded pill 2.5 × the cutout wide and 44 high,
// centred in the widget, that opens from the cutout's width with the state's
// presentationProgress and fades in from 0.15. Its line starts at the
// state's startedAt.
class NotchMiniRecalibrationView final : public QWidget {
public:
    NotchMiniRecalibrationView(std::shared_ptr<MiniRecalibrationToastState> state, ReminderColorPalette palette,
                               QString customHex, QString customHexSecondary, double cutoutWidth, double duration,
                               std::shared_ptr<const Clock> clock = SystemClock::shared(), QWidget* parent = nullptr);

    double totalWidth() const;
    static constexpr double totalHeight = 44;
    // The pill is centred in the top `height` pixels of the widget (all of
    // it by default); the rest is room for its shadow.
    void setBandHeight(double height);
    // The pill at full width.
    QRectF pillRect() const;
    QRectF visiblePillRect() const;
    double currentOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::shared_ptr<MiniRecalibrationToastState> state_;
    ReminderColorPalette palette_;
    QString customHex_;
    QString customHexSecondary_;
    double cutoutWidth_;
    double duration_;
    std::shared_ptr<const Clock> clock_;
    double bandHeight_ = -1;
};

}  // namespace alignetta
