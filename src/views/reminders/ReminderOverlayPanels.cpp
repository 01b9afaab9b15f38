/*
 * Wraps reminder and mini-recalibration views in overlay windows. OverlayPanelBase holds the
 * window, hides and frees it, and answers visibility and frame queries. The popup panels place a
 * card at the popup frame and collapse at once. The notch panels size their window around the
 * screen's expanded frame and drive presentation progress through NotchPillAnimator's springs.
 * OverlayPanelFactory picks the notch panel when the style asks for it and a notch screen exists,
 * and the popup panel otherwise.
 */
#include "views/reminders/ReminderOverlayPanels.h"

#include "views/kit/OverlayWindow.h"
#include "views/kit/Shapes.h"
#include "views/kit/SpringAnimation.h"
#include "views/reminders/MiniRecalibrationViews.h"
#include "views/reminders/NotchReminderScreenLayout.h"
#include "views/reminders/ReminderCards.h"
#include "views/reminders/ReminderPainting.h"

#include <QTimer>

#include <cmath>

namespace alignetta {

namespace {

// One spring setting each for opening and closing, built once and shared by every animator.
const kit::Spring expandSpring{NotchSprings::expandResponse, NotchSprings::expandDamping};
const kit::Spring collapseSpring{NotchSprings::collapseResponse, NotchSprings::collapseDamping};

// The window's top-left is the card's screen corner minus the card's offset inside the widget,
// rounded to whole pixels. Example: a card at (600, 40) with offset (44, 44) puts the window at
// (556, −4).
QRect windowFrameAround(const QRectF& card, const QPointF& cardOffsetInWindow, const QSize& windowSize) {
    const QPointF topLeft = card.topLeft() - cardOffsetInWindow;
    return QRect(QPoint(static_cast<int>(std::lround(topLeft.x())), static_cast<int>(std::lround(topLeft.y()))),
                 windowSize);
}

}  // namespace

kit::SpringAnimation* NotchPillAnimator::makeSpring(QObject* owner) {
    // The callback captures a copy of setProgress_ rather than the animator, so the spring can
    // keep calling it for as long as its owner keeps it alive.
    return new kit::SpringAnimation([set = setProgress_](double progress) { set(progress); }, owner);
}

// The posted work runs only while the spring (a child of the panel's window)
// is alive, and captures copies rather than the animator, which may be gone.
void NotchPillAnimator::expand() {
    // Progress drops to 0 at once, so the first frame shown is collapsed; the spring then starts
    // on a later turn of the event loop.
    setProgress_(0);
    QTimer::singleShot(0, spring_, [spring = spring_, progress = progress_] {
        // progress() is read when the posted work runs, so the spring starts from the value at
        // that moment.
        spring->animate(progress(), 1, expandSpring);
    });
}

void NotchPillAnimator::collapse(std::function<void()> completion) {
    // Collapsing starts from the current progress, so a pill still opening closes from partway.
    QTimer::singleShot(0, spring_, [spring = spring_, progress = progress_] {
        spring->animate(progress(), 0, collapseSpring);
    });
    // The completion is timed by closeDelayMs, not by the spring settling. With no context object,
    // it fires whatever happens to the spring or the panel.
    QTimer::singleShot(NotchSprings::closeDelayMs, [completion = std::move(completion)] {
        if (completion) completion();
    });
}

OverlayPanelBase::OverlayPanelBase(kit::OverlayWindow* window) : window_(window) {}

// deleteLater frees the window once control returns to the event loop, so a window still handling
// an event is not deleted under it.
OverlayPanelBase::~OverlayPanelBase() {
    if (window_) {
        window_->hide();
        window_->deleteLater();
    }
}

void OverlayPanelBase::dismiss() {
    // Only hides the window; it is freed when the panel is destroyed.
    if (window_) window_->hide();
}

// A panel with no window reads as hidden, and its frame as an empty rectangle.
bool OverlayPanelBase::isVisible() const { return window_ && window_->isVisible(); }

QRect OverlayPanelBase::windowFrame() const { return window_ ? window_->geometry() : QRect(); }

void OverlayPanelBase::orderFront() {
    if (window_) window_->orderFront();
}

ReminderOverlayWindow::ReminderOverlayWindow(std::shared_ptr<ReminderToastState> toastState,
                                             ReminderColorPalette palette, const QString& customHex,
                                             const QString& customHexSecondary, std::function<void()> dismiss,
                                             const ScreenProvider& screens, std::shared_ptr<const Clock> clock)
    : OverlayPanelBase(nullptr) {
    auto* view = new ReminderToastView(std::move(toastState), palette, customHex, customHexSecondary,
                                       std::move(dismiss), std::move(clock));
    // The popup card can be dragged, and it takes its window along.
    view->setMovesWindow(true);
    window_ = new kit::OverlayWindow(view, false);
    // The card is wider than the 288-wide popup place: it keeps the same
    // top-centre point.
    const QRectF card = PopupPanelLayout::cardFrame(PopupPanelLayout::popupFrame(screens), reminderCardWidth,
                                                    reminderCardHeight);
    // The card is placed first in screen coordinates, then the window is framed around it using
    // the card's offset inside the widget.
    window_->setGeometry(windowFrameAround(card, view->cardRect().topLeft(), view->size()));
    // The window's shape is the rounded card, so the shadow margins take no input.
    window_->setShape(view->hitArea());
}

void ReminderOverlayWindow::collapse(std::function<void()> completion) {
    // The popup card has no closing animation, so the completion runs at once.
    if (completion) completion();
}

QRectF ReminderOverlayWindow::cardFrame() const {
    if (!window_) return {};
    // The cast holds because the constructor made a ReminderToastView the window's content.
    const auto* view = static_cast<ReminderToastView*>(window_->content());
    // Moves the card from widget coordinates to screen coordinates by the window's position.
    return view->cardRect().translated(window_->pos());
}

MiniRecalibrationOverlayWindow::MiniRecalibrationOverlayWindow(ReminderColorPalette palette, const QString& customHex,
                                                               const QString& customHexSecondary, double duration,
                                                               const ScreenProvider& screens,
                                                               std::shared_ptr<const Clock> clock)
    : OverlayPanelBase(nullptr) {
    auto* view = new MiniRecalibrationToastView(palette, customHex, customHexSecondary, duration, std::move(clock));
    window_ = new kit::OverlayWindow(view, false);
    // Unlike the reminder card, this card is placed at the popup frame itself, with no
    // re-centring.
    const QRectF card = PopupPanelLayout::popupFrame(screens);
    window_->setGeometry(windowFrameAround(card, view->cardRect().topLeft(), view->size()));
    window_->setShape(kit::roundedRectPath(view->cardRect(), ReminderPainting::cardCornerRadius));
}

void MiniRecalibrationOverlayWindow::collapse(std::function<void()> completion) {
    if (completion) completion();
}

QRectF MiniRecalibrationOverlayWindow::cardFrame() const {
    if (!window_) return {};
    const auto* view = static_cast<MiniRecalibrationToastView*>(window_->content());
    return view->cardRect().translated(window_->pos());
}

NotchReminderOverlayWindow::NotchReminderOverlayWindow(const ScreenInfo& screen,
                                                       std::shared_ptr<ReminderToastState> toastState,
                                                       std::function<void()> dismiss,
                                                       std::shared_ptr<const Clock> clock)
    : OverlayPanelBase(nullptr),
      state_(toastState),
      expandedFrame_(NotchReminderScreenLayout::overlayFrame(screen)) {
    // Shared progress is reset before the view is built, so it starts out collapsed.
    state_->setPresentationProgress(0);
    auto* view = new NotchReminderView(std::move(toastState), NotchReminderScreenLayout::cutoutWidth(screen),
                                       std::move(dismiss), std::move(clock));
    window_ = new kit::OverlayWindow(view, false);
    // The window is placed so the full-width pill's top-left lands on the expanded frame's
    // top-left.
    window_->setGeometry(windowFrameAround(expandedFrame_, view->pillRect().topLeft(), view->size()));
    QPainterPath pill;
    // The input shape is the full-width pill, not the narrower width drawn while it opens.
    pill.addRect(view->pillRect());
    window_->setShape(pill);
    // The animator is made last, once the window it needs exists.
    animator_ = std::make_unique<NotchPillAnimator>(state_, window_);
}

NotchReminderOverlayWindow::~NotchReminderOverlayWindow() = default;

void NotchReminderOverlayWindow::show() {
    // The window is brought forward before the opening starts, so every animated frame is visible.
    orderFront();
    animateIn();
}

void NotchReminderOverlayWindow::animateIn() { animator_->expand(); }

void NotchReminderOverlayWindow::animateOut(std::function<void()> completion) {
    animator_->collapse(std::move(completion));
}

void NotchReminderOverlayWindow::collapse(std::function<void()> completion) { animateOut(std::move(completion)); }

NotchMiniRecalibrationOverlayWindow::NotchMiniRecalibrationOverlayWindow(const ScreenInfo& screen,
                                                                         ReminderColorPalette palette,
                                                                         const QString& customHex,
                                                                         const QString& customHexSecondary,
                                                                         double duration,
                                                                         std::shared_ptr<const Clock> clock)
    : OverlayPanelBase(nullptr),
      state_(std::make_shared<MiniRecalibrationToastState>(clock)),
      clock_(clock ? clock : SystemClock::shared()),
      expandedFrame_(NotchReminderScreenLayout::overlayFrame(screen)) {
    const double cutout = NotchReminderScreenLayout::cutoutWidth(screen);
    auto* view = new NotchMiniRecalibrationView(state_, palette, customHex, customHexSecondary, cutout, duration,
                                                clock_);
    // The pill can be wider than the panel's 317 (2.5 × the cutout): the
    // window grows to the pill so that it is never cut, around the same
    // centre, with room below and beside it for the shadow.
    constexpr double shadowRoom = 32;
    // Worked example: an expanded frame 317 wide and a cutout of 200 give a pill of 500, so the
    // window is 500 + 64 = 564 wide.
    const double width = std::max(expandedFrame_.width(), NotchPillGeometry::miniWidth(cutout)) + 2 * shadowRoom;
    // Shadow room is added only once to the height, below the pill, since the top meets the notch.
    const QSize size(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(expandedFrame_.height() + shadowRoom)));
    view->resize(size);
    // The band is as tall as the whole expanded frame.
    view->setBandHeight(expandedFrame_.height());
    window_ = new kit::OverlayWindow(view, true);
    // The window is centred on the expanded frame's centre, with its top at the frame's top,
    // rounded to whole pixels.
    window_->setGeometry(QRect(static_cast<int>(std::lround(expandedFrame_.center().x() - size.width() / 2.0)),
                               static_cast<int>(std::lround(expandedFrame_.top())), size.width(), size.height()));
    // The input shape is the pill with corners of 18.
    window_->setShape(kit::roundedRectPath(view->pillRect(), 18));
    animator_ = std::make_unique<NotchPillAnimator>(state_, window_);
}

NotchMiniRecalibrationOverlayWindow::~NotchMiniRecalibrationOverlayWindow() = default;

void NotchMiniRecalibrationOverlayWindow::show() {
    orderFront();
    animateIn();
}

void NotchMiniRecalibrationOverlayWindow::animateIn() {
    state_->setStartedAt(clock_->now());  // the line starts as the pill opens
    animator_->expand();
}

void NotchMiniRecalibrationOverlayWindow::animateOut(std::function<void()> completion) {
    animator_->collapse(std::move(completion));
}

void NotchMiniRecalibrationOverlayWindow::collapse(std::function<void()> completion) {
    animateOut(std::move(completion));
}

OverlayPanelFactory::OverlayPanelFactory(std::shared_ptr<const ScreenProvider> screens,
                                         std::shared_ptr<const Clock> clock)
    : screens_(std::move(screens)), clock_(clock ? std::move(clock) : SystemClock::shared()) {}

std::shared_ptr<const ScreenProvider> OverlayPanelFactory::screens() const {
    // Without its own provider, the factory asks for the current screens on each call.
    return screens_ ? screens_ : ScreenProvider::current();
}

OverlayPanelPtr OverlayPanelFactory::makeReminderPanel(const ReminderPanelRequest& request) {
    const auto provider = screens();
    // Notch style falls back to the popup card when no screen with a notch is found.
    if (request.style == ReminderPresentationStyle::notch) {
        if (const auto screen = NotchReminderScreenLayout::notchScreen(*provider)) {
            return std::make_shared<NotchReminderOverlayWindow>(*screen, request.toastState, request.dismiss, clock_);
        }
    }
    // The popup card is also the path for every style other than notch.
    return std::make_shared<ReminderOverlayWindow>(request.toastState, request.palette, request.customHex,
                                                   request.customHexSecondary, request.dismiss, *provider, clock_);
}

OverlayPanelPtr OverlayPanelFactory::makeMiniRecalibrationPanel(const MiniRecalibrationPanelRequest& request) {
    const auto provider = screens();
    // Same choice as for reminders: notch only when a notch screen is found.
    if (request.style == ReminderPresentationStyle::notch) {
        if (const auto screen = NotchReminderScreenLayout::notchScreen(*provider)) {
            return std::make_shared<NotchMiniRecalibrationOverlayWindow>(
                *screen, request.palette, request.customHex, request.customHexSecondary, request.durationSeconds,
                clock_);
        }
    }
    return std::make_shared<MiniRecalibrationOverlayWindow>(request.palette, request.customHex,
                                                            request.customHexSecondary, request.durationSeconds,
                                                            *provider, clock_);
}

}  // namespace alignetta
