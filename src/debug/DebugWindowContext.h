#pragma once

#include "platform/PixelBuffer.h"

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace alignetta {

class CalibrationServiceProtocol;
class DebugLabServiceProtocol;
class NotificationCenter;
class SessionServiceProtocol;
class SettingsService;

// The notification that relays each debug snapshot of the session (the
// snapshot as its object): "Alignetta.debugMetricsUpdated".
const QString& debugMetricsUpdatedNotification();
// The notification that labelled captures changed: "Alignetta.debugLabAggregatesUpdated".
const QString& debugLabAggregatesUpdatedNotification();

// What the debug windows need from the tooling around them, handed to each
// window when it is built, so that no window knows who owns it. The services
// and the notification centre outlive every window built with them.
struct DebugWindowContext {
    SessionServiceProtocol& sessionService;
    CalibrationServiceProtocol& calibrationService;
    SettingsService& settingsService;
    DebugLabServiceProtocol& labService;
    NotificationCenter& notificationCenter;
    // The calibration a snapshot belongs to; none without one.
    std::function<std::optional<QUuid>()> currentCalibrationScopeID;
    // The session's latest camera frame; none before the first.
    std::function<std::optional<PixelBuffer>()> latestPixelBuffer;
    // Announces new aggregates to every window that shows them.
    std::function<void()> postAggregatesUpdated;
    std::function<void()> showComparisonWindow;
};

}  // namespace alignetta
