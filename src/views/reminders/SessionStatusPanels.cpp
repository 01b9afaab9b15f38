/*
 * Builds the windows for a session notice in its two forms, and the panel objects that live as
 * their children. Each form makes its content view first. It then wraps the view in an overlay
 * window, placed so the card or pill lands on a frame from the popup or notch layout, and gives
 * the window the shape of that card or pill. The notch form also shares one notch state between
 * its view and its animator, which opens the pill after present() and collapses it on dismiss().
 */
#include "views/reminders/SessionStatusPanels.h"

#include "views/kit/Shapes.h"
#include "views/reminders/NotchReminderScreenLayout.h"
#include "views/reminders/NotchSessionStatusView.h"
#include "views/reminders/ReminderOverlayPanels.h"
#include "views/reminders/ReminderPainting.h"
#include "views/reminders/SessionPausedToastView.h"

#include <cmath>

namespace alignetta {

namespace {
// The window around a card whose top left sits at `offset` inside it.
QRect windowFrameAround(const QRectF& card, const QPointF& offset, const QSize& size) {
    // The window's top left is the card's frame minus the card's offset inside its view. For a
    // card frame at (100.4, 60) with the card drawn at (20, 20) in the view, the window goes to
    // (80, 40) after rounding.
    const QPointF topLeft = card.topLeft() - offset;
    return QRect(QPoint(static_cast<int>(std::lround(topLeft.x())), static_cast<int>(std::lround(topLeft.y()))), size);
}
}  // namespace

SessionStatusPanel::SessionStatusPanel(kit::OverlayWindow* window, QString title, QString detail)
    : QObject(window), window_(window), title_(std::move(title)), detail_(std::move(detail)) {
    // Needed so that close() frees the window and, as its child, this panel.
    window_->setAttribute(Qt::WA_DeleteOnClose);
}

void SessionStatusPanel::present() {
    // window_ is a QPointer and goes null once the window is deleted, so both calls then do
    // nothing.
    if (window_) window_->orderFront();
}

void SessionStatusPanel::close() {
    if (window_) window_->close();
}

// ---- the floating card ------------------------------------------------------------------

namespace {
kit::OverlayWindow* makeCardWindow(ReminderColorPalette palette, const QString& customHex,
                                   const QString& customHexSecondary, const QString& title, const QString& detail,
                                   std::function<void()> onDismiss, const ScreenProvider& screens) {
    auto* card =
        new SessionPausedToastView(palette, customHex, customHexSecondary, title, detail, std::move(onDismiss));
    card->setMovesWindow(true);
    // The card is sized before its frame is computed, so card->size() already includes any height
    // it grew to fit a long detail text.
    card->adjustSize();
    auto* window = new kit::OverlayWindow(card, false);
    window->setGeometry(windowFrameAround(PopupPanelLayout::popupFrame(screens), card->cardRect().topLeft(), card->size()));
    // The window's shape is only the card's rounded rectangle, which leaves out the room the view
    // keeps around the card.
    window->setShape(kit::roundedRectPath(card->cardRect(), ReminderPainting::cardCornerRadius));
    return window;
}
}  // namespace

MonitoringSuspendedOverlayWindow::MonitoringSuspendedOverlayWindow(ReminderColorPalette palette,
                                                                   const QString& customHex,
                                                                   const QString& customHexSecondary,
                                                                   const QString& title, const QString& detail,
                                                                   std::function<void()> onDismiss,
                                                                   const ScreenProvider& screens)
    : SessionStatusPanel(
          makeCardWindow(palette, customHex, customHexSecondary, title, detail, std::move(onDismiss), screens), title,
          detail) {}

void MonitoringSuspendedOverlayWindow::dismiss(std::function<void()> completion) {
    // The card has no closing animation, so the completion runs at once; the panel does not close
    // itself here.
    if (completion) completion();
}

QRectF MonitoringSuspendedOverlayWindow::cardFrame() const {
    if (!window_) return {};
    // The content is the SessionPausedToastView made by makeCardWindow. Its card rectangle is
    // moved by the window's position into global coordinates.
    const auto* card = static_cast<SessionPausedToastView*>(window_->content());
    return card->cardRect().translated(window_->pos());
}

// ---- the notch pill ---------------------------------------------------------------------

namespace {
kit::OverlayWindow* makePillWindow(const ScreenInfo& screen, const std::shared_ptr<SessionStatusNotchState>& state,
                                   const QString& title, const QString& detail, std::function<void()> onDismiss) {
    auto* view = new NotchSessionStatusView(state, title, detail, NotchReminderScreenLayout::cutoutWidth(screen),
                                            std::move(onDismiss));
    auto* window = new kit::OverlayWindow(view, false);
    window->setGeometry(windowFrameAround(NotchReminderScreenLayout::overlayFrame(screen), view->pillRect().topLeft(),
                                          view->size()));
    // The whole pill takes clicks, as wide as it is when open.
    QPainterPath pill;
    pill.addRect(view->pillRect());
    window->setShape(pill);
    return window;
}
}  // namespace

NotchSessionStatusOverlayWindow::NotchSessionStatusOverlayWindow(const ScreenInfo& screen, const QString& title,
                                                                 const QString& detail,
                                                                 std::function<void()> onDismiss)
    : NotchSessionStatusOverlayWindow(screen, title, detail, std::move(onDismiss),
                                      std::make_shared<SessionStatusNotchState>()) {}

NotchSessionStatusOverlayWindow::NotchSessionStatusOverlayWindow(const ScreenInfo& screen, const QString& title,
                                                                 const QString& detail, std::function<void()> onDismiss,
                                                                 std::shared_ptr<SessionStatusNotchState> state)
    : SessionStatusPanel(makePillWindow(screen, state, title, detail, std::move(onDismiss)), title, detail),
      state_(std::move(state)),
      expandedFrame_(NotchReminderScreenLayout::overlayFrame(screen)),
      animator_(std::make_unique<NotchPillAnimator>(state_, window_.data())) {}

// Defined here, where NotchPillAnimator is a complete type, as the unique_ptr's deleter requires.
NotchSessionStatusOverlayWindow::~NotchSessionStatusOverlayWindow() = default;

NotchSessionStatusView* NotchSessionStatusOverlayWindow::view() const {
    return window_ ? static_cast<NotchSessionStatusView*>(window_->content()) : nullptr;
}

void NotchSessionStatusOverlayWindow::present() {
    SessionStatusPanel::present();
    // On screen at progress 0 first, then opened on a later turn.
    animator_->expand();
}

void NotchSessionStatusOverlayWindow::dismiss(std::function<void()> completion) {
    // Once the pill is collapsing, later calls return at once and their completions never run;
    // collapsing_ is never reset.
    if (collapsing_) return;
    collapsing_ = true;
    animator_->collapse(std::move(completion));
}

}  // namespace alignetta
