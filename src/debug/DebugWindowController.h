#pragma once

#include "appstate/DebugWindowPresenter.h"
#include "debug/DebugLabService.h"
#include "debug/DebugWindowContext.h"
#include "platform/Cancellable.h"
#include "platform/NotificationCenter.h"
#include "platform/PixelBuffer.h"

#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace alignetta {

class CalibrationServiceProtocol;
class SessionServiceProtocol;
class SettingsService;

// The one owner of the debug tooling's two windows, "Alignetta Debug Lab"
// and "Slouch vs. Not Slouching", and the debug views' link to the services.
//
// From construction until it is destroyed it relays every debug snapshot of
// the session service as the notification "Alignetta.debugMetricsUpdated"
// (the snapshot as its object). Showing the debug window switches the
// session service into debug mode for good; nothing here switches it off.
// A window that is shown and visible is reused; one that was closed or
// minimised is replaced by a new one (with fresh view state) on the next
// show, and the old one is deleted.
//
// Main thread only. The session service guards its latest frame and debug
// flag for its frame gate itself.
class DebugWindowController final : public QObject, public DebugWindowPresenter {
    Q_OBJECT
public:
    // What the application's window coordinator does with our windows; the
    // defaults only show and raise them.
    struct WindowHooks {
        std::function<void(QWidget*)> registerWindow;
        std::function<void(QWidget*)> present;
        std::function<void(QWidget*)> windowWillClose;
    };

    static const QString& debugMetricsUpdated() { return debugMetricsUpdatedNotification(); }
    static const QString& debugLabAggregatesUpdated() { return debugLabAggregatesUpdatedNotification(); }

    DebugWindowController(std::shared_ptr<SessionServiceProtocol> sessionService,
                          std::shared_ptr<CalibrationServiceProtocol> calibrationService,
                          std::shared_ptr<SettingsService> settingsService,
                          std::shared_ptr<DebugLabServiceProtocol> labService, WindowHooks hooks = {},
                          NotificationCenter* notificationCenter = &NotificationCenter::defaultCenter());
    ~DebugWindowController() override;

    // The calibration a snapshot belongs to: the active metric profile's,
    // else the running session's, else none.
    std::optional<QUuid> currentCalibrationScopeID() const;
    // The session's latest camera frame; none before the first.
    std::optional<PixelBuffer> latestPixelBuffer() const;

    void showDebugWindow() override;
    void showComparisonWindow();
    void postAggregatesUpdated();

    DebugLabServiceProtocol& labService() const { return *labService_; }
    SessionServiceProtocol& sessionService() const { return *sessionService_; }
    CalibrationServiceProtocol& calibrationService() const { return *calibrationService_; }
    SettingsService& settingsService() const { return *settingsService_; }
    NotificationCenter& notificationCenter() const { return *notificationCenter_; }

    // What each window gets of the controller when it is built.
    const DebugWindowContext& windowContext() const { return windowContext_; }
    QWidget* debugWindow() const { return debugWindow_; }
    QWidget* comparisonWindow() const { return comparisonWindow_; }

private:
    QWidget* makeDebugWindow();
    QWidget* makeComparisonWindow();
    QWidget* makeWindow(QWidget* content, const QString& title, QSize size, QSize minimumSize);
    void replace(QPointer<QWidget>& slot, QWidget* window);
    void present(QWidget* window);

    std::shared_ptr<SessionServiceProtocol> sessionService_;
    std::shared_ptr<CalibrationServiceProtocol> calibrationService_;
    std::shared_ptr<SettingsService> settingsService_;
    std::shared_ptr<DebugLabServiceProtocol> labService_;
    WindowHooks hooks_;
    NotificationCenter* notificationCenter_;
    // What the windows get of us; built once, outlives them.
    DebugWindowContext windowContext_;
    QPointer<QWidget> debugWindow_;
    QPointer<QWidget> comparisonWindow_;
    CancellableSet cancellables_;
};

// Whether a window counts as shown: visible and not minimised (Qt keeps a
// minimised window "visible").
bool isShownWindow(const QWidget* window);

}  // namespace alignetta
