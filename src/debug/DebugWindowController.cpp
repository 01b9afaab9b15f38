/*
 * Builds, reuses and replaces the two debug windows, and relays the session's debug snapshots to
 * the notification centre. The constructor fills one DebugWindowContext whose callbacks point back
 * at this controller, and every view built through makeWindow receives it. Each top-level window
 * lives in a QPointer slot, which empties itself when the window is deleted. A show call checks
 * the slot with isShownWindow, swaps in a fresh window through replace when needed, and hands it
 * to present, which defers to the coordinator's hooks when they are set. A per-window close
 * delegate reports closes to the same hooks.
 */
#include "debug/DebugWindowController.h"

#include "debug/DebugMetricsView.h"
#include "debug/SlouchComparisonView.h"
#include "engine/CalibrationService.h"
#include "monitoring/SessionService.h"
#include "storage/SettingsService.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace alignetta {

namespace {

// Tells the window hooks that a debug window is closing. One per window;
// the window owns it.
class DebugWindowCloseDelegate final : public QObject {
public:
    // Parenting the delegate to the window ties its lifetime to that window. Installing itself as
    // the window's event filter lets it see the close before the window handles it.
    DebugWindowCloseDelegate(QWidget* window, std::function<void(QWidget*)> windowWillClose)
        : QObject(window), windowWillClose_(std::move(windowWillClose)) {
        window->installEventFilter(this);
    }

protected:
    // Returns false in every case, so the close still reaches the window. A window with no
    // windowWillClose hook is simply not reported.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close && windowWillClose_) {
            if (auto* window = qobject_cast<QWidget*>(watched)) windowWillClose_(window);
        }
        return false;
    }

private:
    std::function<void(QWidget*)> windowWillClose_;
};

}  // namespace

// A null pointer counts as not shown, so the first show call always builds a window. An empty
// QPointer slot left after its window was deleted is such a null pointer.
bool isShownWindow(const QWidget* window) { return window && window->isVisible() && !window->isMinimized(); }

// windowContext_ dereferences the service pointers and the notification centre, so those members
// must stay declared before it and must not be null. Its callbacks capture this, so they are valid
// only while the controller lives.
DebugWindowController::DebugWindowController(std::shared_ptr<SessionServiceProtocol> sessionService,
                                             std::shared_ptr<CalibrationServiceProtocol> calibrationService,
                                             std::shared_ptr<SettingsService> settingsService,
                                             std::shared_ptr<DebugLabServiceProtocol> labService, WindowHooks hooks,
                                             NotificationCenter* notificationCenter)
    : sessionService_(std::move(sessionService)),
      calibrationService_(std::move(calibrationService)),
      settingsService_(std::move(settingsService)),
      labService_(std::move(labService)),
      hooks_(std::move(hooks)),
      notificationCenter_(notificationCenter),
      windowContext_{*sessionService_,
                     *calibrationService_,
                     *settingsService_,
                     *labService_,
                     *notificationCenter_,
                     [this] { return currentCalibrationScopeID(); },
                     [this] { return latestPixelBuffer(); },
                     [this] { postAggregatesUpdated(); },
                     [this] { showComparisonWindow(); }} {
    // The QPointer lets the main-thread callback skip posting once the controller is gone. The
    // subscription itself is held in cancellables_.
    QPointer<DebugWindowController> self(this);
    sessionService_->debugMetricsPublisher()
        .receiveOnMain()
        .subscribe([self](const DebugMetricSnapshot& snapshot) {
            if (self) self->notificationCenter_->post(debugMetricsUpdated(), snapshot);
        })
        .store(cancellables_);
}

// The windows have no Qt parent, so the controller deletes them itself. An empty slot yields null,
// and deleting null does nothing.
DebugWindowController::~DebugWindowController() {
    delete debugWindow_.data();
    delete comparisonWindow_.data();
}

// The active metric profile wins over the running session: when both exist, the profile's
// calibration id is returned.
std::optional<QUuid> DebugWindowController::currentCalibrationScopeID() const {
    if (const auto profile = calibrationService_->activeMetricProfile()) return profile->calibrationId;
    if (const auto session = sessionService_->currentSession()) return session->calibrationId;
    return std::nullopt;
}

// A null frame from the session becomes none, so callers never receive an empty buffer.
std::optional<PixelBuffer> DebugWindowController::latestPixelBuffer() const {
    PixelBuffer frame = sessionService_->latestPixelBuffer();
    if (frame.isNull()) return std::nullopt;
    return frame;
}

// Debug mode is switched on at every call, even when the existing window is only raised.
void DebugWindowController::showDebugWindow() {
    if (!isShownWindow(debugWindow_)) replace(debugWindow_, makeDebugWindow());
    present(debugWindow_);
    sessionService_->setDebugModeActive(true);
}

void DebugWindowController::showComparisonWindow() {
    if (!isShownWindow(comparisonWindow_)) replace(comparisonWindow_, makeComparisonWindow());
    present(comparisonWindow_);
}

// Posted with no object, unlike the snapshot relay.
void DebugWindowController::postAggregatesUpdated() { notificationCenter_->post(debugLabAggregatesUpdated()); }

QWidget* DebugWindowController::makeDebugWindow() {
    return makeWindow(new DebugMetricsView(windowContext_), QStringLiteral("Alignetta Debug Lab"), QSize(760, 620),
                      QSize(620, 460));
}

QWidget* DebugWindowController::makeComparisonWindow() {
    return makeWindow(new SlouchComparisonView(windowContext_), QStringLiteral("Slouch vs. Not Slouching"), QSize(560, 480),
                      QSize(400, 320));
}

// Wraps content in an ownerless top-level window with zero margins, so the view fills it. The
// window is reported to registerWindow before it is positioned.
QWidget* DebugWindowController::makeWindow(QWidget* content, const QString& title, QSize size, QSize minimumSize) {
    auto* window = new QWidget(nullptr, Qt::Window);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    window->setWindowTitle(title);
    window->setMinimumSize(minimumSize);
    window->resize(size);
    new DebugWindowCloseDelegate(window, hooks_.windowWillClose);
    if (hooks_.registerWindow) hooks_.registerWindow(window);
    // Centres the requested size on the primary screen's available area. For an area of 1920 by
    // 1080 at the origin, QRect puts the centre at (959, 539), so a 760 by 620 frame's top-left
    // lands at (580, 230). With no primary screen the window keeps its default position.
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame(QPoint(), size);
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
    }
    return window;
}

void DebugWindowController::replace(QPointer<QWidget>& slot, QWidget* window) {
    // The old window may be the sender of the call that got us here (the
    // comparison window's owner is the debug window), so it goes later.
    if (QWidget* old = slot.data()) {
        // Hiding takes the old window off screen at once, while its deletion waits for the event
        // loop.
        old->hide();
        old->deleteLater();
    }
    slot = window;
}

// A present hook replaces the default show-and-raise entirely. Without one, a minimised window is
// restored before it is shown, raised and focused.
void DebugWindowController::present(QWidget* window) {
    if (hooks_.present) {
        hooks_.present(window);
        return;
    }
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace alignetta
