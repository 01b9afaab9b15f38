#pragma once

#include "model/Enumerations.h"
#include "platform/ScreenProvider.h"
#include "views/kit/OverlayWindow.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>
#include <memory>

namespace alignetta {

class NotchPillAnimator;
class NotchSessionStatusView;
class SessionStatusNotchState;

// The panel of one session notice, in either of its two forms, on the same
// overlay layer as the reminder panels: a floating card 60 below the top of
// the main screen, or a black pill growing out of a camera notch. The panel
// object lives as a child of its window: close() closes the window, which
// deletes itself and the panel on a later turn, so holders keep panels in a
// QPointer. Main thread only.
class SessionStatusPanel : public QObject {
    Q_OBJECT
public:
    kit::OverlayWindow* window() const { return window_; }
    // Shows the window in front without activating it; the pill then opens.
    virtual void present();
    // Removes the notice: the card closes at once and runs the completion;
    // the pill collapses and runs the completion once that has ended (a
    // second call while it collapses only adds nothing). The completion is
    // expected to close the panel.
    virtual void dismiss(std::function<void()> completion) = 0;
    void close();
    virtual bool isNotch() const = 0;
    const QString& title() const { return title_; }
    const QString& detail() const { return detail_; }

protected:
    SessionStatusPanel(kit::OverlayWindow* window, QString title, QString detail);

    QPointer<kit::OverlayWindow> window_;
    QString title_;
    QString detail_;
};

// The floating card: the session-paused toast in the user's palette.
class MonitoringSuspendedOverlayWindow final : public SessionStatusPanel {
    Q_OBJECT
public:
    MonitoringSuspendedOverlayWindow(ReminderColorPalette palette, const QString& customHex,
                                     const QString& customHexSecondary, const QString& title, const QString& detail,
                                     std::function<void()> onDismiss, const ScreenProvider& screens);

    void dismiss(std::function<void()> completion) override;
    bool isNotch() const override { return false; }
    // Where the card itself is, in global coordinates.
    QRectF cardFrame() const;
};

// The notch pill; a click on it dismisses the notice.
class NotchSessionStatusOverlayWindow final : public SessionStatusPanel {
    Q_OBJECT
public:
    NotchSessionStatusOverlayWindow(const ScreenInfo& screen, const QString& title, const QString& detail,
                                    std::function<void()> onDismiss);
    ~NotchSessionStatusOverlayWindow() override;

    void present() override;
    void dismiss(std::function<void()> completion) override;
    bool isNotch() const override { return true; }

    const std::shared_ptr<SessionStatusNotchState>& state() const { return state_; }
    NotchSessionStatusView* view() const;
    // The pill's full frame from the notch layout, in global coordinates.
    QRectF expandedFrame() const { return expandedFrame_; }
    bool isCollapsing() const { return collapsing_; }

private:
    NotchSessionStatusOverlayWindow(const ScreenInfo& screen, const QString& title, const QString& detail,
                                    std::function<void()> onDismiss, std::shared_ptr<SessionStatusNotchState> state);

    std::shared_ptr<SessionStatusNotchState> state_;
    QRectF expandedFrame_;
    std::unique_ptr<NotchPillAnimator> animator_;
    bool collapsing_ = false;
};

}  // namespace alignetta
