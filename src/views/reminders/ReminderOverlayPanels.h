#pragma once

#include "model/Enumerations.h"
#include "monitoring/ReminderPanelFactory.h"
#include "monitoring/ReminderToastState.h"
#include "platform/ScreenProvider.h"
#include "platform/Scheduler.h"
#include "views/kit/OverlayWindow.h"

#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>

namespace alignetta::kit {
class SpringAnimation;
}  // namespace alignetta::kit

namespace alignetta {

class NotchReminderView;
class NotchMiniRecalibrationView;

// The four overlay panels: the reminder and the recalibration prompt, each
// as a floating card near the top of the main screen or as a pill growing
// out of a camera notch. Each hosts its view in a kit::OverlayWindow sized to
// the card plus room for its shadow, with the card at the place the layout
// gives (NotchReminderScreenLayout, PopupPanelLayout).
//
// A panel object owns its window; destroying the panel deletes the window on
// a later event-loop turn, so a card may drop its own panel from inside its
// click. Main thread only.
class OverlayPanelBase : public OverlayPanel {
public:
    ~OverlayPanelBase() override;

    void dismiss() override;
    bool isVisible() const;
    // The whole window in global coordinates, shadow margin included.
    QRect windowFrame() const;
    kit::OverlayWindow* window() const { return window_; }

protected:
    explicit OverlayPanelBase(kit::OverlayWindow* window);
    void orderFront();

    QPointer<kit::OverlayWindow> window_;
};

// The floating reminder card. Dragging its background moves it; one click
// dismisses the reminder.
class ReminderOverlayWindow final : public OverlayPanelBase {
public:
    ReminderOverlayWindow(std::shared_ptr<ReminderToastState> toastState, ReminderColorPalette palette,
                          const QString& customHex, const QString& customHexSecondary, std::function<void()> dismiss,
                          const ScreenProvider& screens, std::shared_ptr<const Clock> clock = SystemClock::shared());

    Form form() const override { return Form::popup; }
    void show() override { orderFront(); }
    void collapse(std::function<void()> completion) override;
    // Where the card itself is, in global coordinates.
    QRectF cardFrame() const;
};

// The floating recalibration prompt. A click does nothing; like the reminder
// card it can be dragged aside.
class MiniRecalibrationOverlayWindow final : public OverlayPanelBase {
public:
    MiniRecalibrationOverlayWindow(ReminderColorPalette palette, const QString& customHex,
                                   const QString& customHexSecondary, double duration, const ScreenProvider& screens,
                                   std::shared_ptr<const Clock> clock = SystemClock::shared());

    Form form() const override { return Form::popup; }
    void show() override { orderFront(); }
    void collapse(std::function<void()> completion) override;
    QRectF cardFrame() const;
};

// The springs of the notch pills.
struct NotchSprings {
    static constexpr double expandResponse = 0.28;
    static constexpr double expandDamping = 0.88;
    static constexpr double collapseResponse = 0.22;
    static constexpr double collapseDamping = 0.92;
    static constexpr int closeDelayMs = 240;
};

// Opens and closes a notch pill by animating its state's
// presentationProgress along the springs: expand() sets it to 0 at once and
// posts the spring to 1; collapse() posts the spring to 0 and runs the
// completion 0.24 s later. Works on any state with presentationProgress().
class NotchPillAnimator {
public:
    template <typename State>
    NotchPillAnimator(const std::shared_ptr<State>& state, QObject* owner)
        : progress_([weak = std::weak_ptr(state)] {
              auto alive = weak.lock();
              return alive ? alive->presentationProgress() : 0.0;
          }),
          setProgress_([weak = std::weak_ptr(state)](double progress) {
              if (auto alive = weak.lock()) alive->setPresentationProgress(progress);
          }),
          spring_(makeSpring(owner)) {}

    void expand();
    void collapse(std::function<void()> completion);

private:
    kit::SpringAnimation* makeSpring(QObject* owner);

    std::function<double()> progress_;
    std::function<void(double)> setProgress_;
    kit::SpringAnimation* spring_;
};

// The reminder's notch pill. show() brings it up collapsed into the notch and
// expands it; collapse() shrinks it back and runs the completion 0.24 s later.
class NotchReminderOverlayWindow final : public OverlayPanelBase {
public:
    NotchReminderOverlayWindow(const ScreenInfo& screen, std::shared_ptr<ReminderToastState> toastState,
                               std::function<void()> dismiss, std::shared_ptr<const Clock> clock = SystemClock::shared());
    ~NotchReminderOverlayWindow() override;

    Form form() const override { return Form::notch; }
    void show() override;
    void collapse(std::function<void()> completion) override;
    void animateIn();
    void animateOut(std::function<void()> completion);

    // The panel's frame from the notch layout, computed once.
    QRectF expandedFrame() const { return expandedFrame_; }

private:
    std::shared_ptr<ReminderToastState> state_;
    QRectF expandedFrame_;
    std::unique_ptr<NotchPillAnimator> animator_;
};

// The recalibration prompt's notch pill; it ignores clicks entirely. It owns
// the state that its view draws.
class NotchMiniRecalibrationOverlayWindow final : public OverlayPanelBase {
public:
    NotchMiniRecalibrationOverlayWindow(const ScreenInfo& screen, ReminderColorPalette palette,
                                        const QString& customHex, const QString& customHexSecondary, double duration,
                                        std::shared_ptr<const Clock> clock = SystemClock::shared());
    ~NotchMiniRecalibrationOverlayWindow() override;

    Form form() const override { return Form::notch; }
    void show() override;
    void collapse(std::function<void()> completion) override;
    void animateIn();
    void animateOut(std::function<void()> completion);

    const std::shared_ptr<MiniRecalibrationToastState>& state() const { return state_; }
    QRectF expandedFrame() const { return expandedFrame_; }

private:
    std::shared_ptr<MiniRecalibrationToastState> state_;
    std::shared_ptr<const Clock> clock_;
    QRectF expandedFrame_;
    std::unique_ptr<NotchPillAnimator> animator_;
};

// Builds the panels for the alert service: the notch forms when the style is
// `notch` and a screen with a camera notch exists, else the floating cards.
class OverlayPanelFactory final : public ReminderPanelFactory {
public:
    explicit OverlayPanelFactory(std::shared_ptr<const ScreenProvider> screens = nullptr,
                                 std::shared_ptr<const Clock> clock = SystemClock::shared());

    OverlayPanelPtr makeReminderPanel(const ReminderPanelRequest& request) override;
    OverlayPanelPtr makeMiniRecalibrationPanel(const MiniRecalibrationPanelRequest& request) override;

private:
    std::shared_ptr<const ScreenProvider> screens() const;

    std::shared_ptr<const ScreenProvider> screens_;
    std::shared_ptr<const Clock> clock_;
};

}  // namespace alignetta
