#pragma once

#include "model/Enumerations.h"
#include "model/PostureSample.h"
#include "monitoring/SessionService.h"
#include "storage/HistoryService.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace alignetta::menu {

// What the tray popover shows, computed from the application state's
// values so that tests read texts, colours and enabled states without a
// screen. The widgets in this folder only paint these values.

// Sizes of the popover and its controls, in device-independent pixels.
namespace metrics {
inline constexpr int popoverWidth = 280;
inline constexpr int popoverHeight = 360;
inline constexpr int padding = 12;
inline constexpr int pageSpacing = 8;
inline constexpr int statusDotSize = 8;
}  // namespace metrics

// A session runs in active, paused and monitoringSuspended.
bool sessionRuns(SessionState::Kind state);

enum class PopoverPage { standard, cameraPermission };
PopoverPage pageFor(SessionState::Kind state);

struct StatusRowModel {
    QString text;
    QColor dotColor;
};
StatusRowModel statusRow(SessionState::Kind state);

struct StrainRowModel {
    QString title;        // "Posture Strain"
    QString value;        // "%lld"
    QColor valueColor;    // by severity
    QString scale;        // "/ 100"
};
StrainRowModel strainRow(std::int64_t strain, SeverityLevel severity);

QColor severityColor(SeverityLevel severity);

// "%lld lbs" rounded half away from zero; a non-finite load reads "-- lbs".
QString neckLoadText(double lbs);
inline const QString neckLoadTitle = QStringLiteral("Est. Neck Load");
inline const QString neckLoadInfoText = QStringLiteral(
    "This weight is an estimate based on posture studies suggesting that each degree of forward head lean adds "
    "load to the neck.");
inline constexpr int neckLoadInfoWidth = 220;

struct TodayRowModel {
    QString title;        // "Today"
    QString text;
    bool isPlaceholder;   // "No data yet", in the secondary colour
};
TodayRowModel todayRow(const std::optional<DaySummary>& summary);

inline const QString firstCalibrationHint = QStringLiteral(
    "Press Start to complete your initial calibration. Your session will begin automatically afterward.");

// The second element of the standard page.
enum class DetailElement { none, strainAndNeckLoad, firstCalibrationHint };

struct ControlLabelModel {
    QString title;
    QString symbol;  // the symbol's name, e.g. "play.fill"
};

// Which plate a session control sits on: the green Start plate, the red
// Stop plate or the translucent white one (Recalibrate).
enum class ControlPlate { start, stop, translucent };

struct StartStopModel {
    ControlLabelModel label;  // ("Start", "play.fill") or ("Stop", "stop.fill")
    ControlPlate plate;
};
StartStopModel startStop(SessionState::Kind state);

struct RecalibrateModel {
    ControlLabelModel label;  // ("Recalibrate", "camera.viewfinder")
    bool enabled;
    qreal labelOpacity;       // white at 0.95, or 0.45 when disabled
    QString tooltip;
};
RecalibrateModel recalibrate(SessionState::Kind state);

enum class NavigationTarget { live, history, settings, quit };
struct NavigationItem {
    QString title;
    QString symbol;
    NavigationTarget target;
};
const std::vector<NavigationItem>& navigationItems();

struct StandardPageModel {
    StatusRowModel status;
    DetailElement detail;
    std::optional<StrainRowModel> strain;  // with detail strainAndNeckLoad
    QString neckLoad;                      // with detail strainAndNeckLoad
    StartStopModel startStop;
    RecalibrateModel recalibrate;
    TodayRowModel today;
};
StandardPageModel standardPage(SessionState::Kind state, const std::optional<PostureSample>& latestSample,
                               const std::optional<DaySummary>& todaySummary);

// What Start leads to after the session service refused it.
enum class StartReaction {
    none,                   // nothing to show (a session already runs)
    openFirstCalibration,   // set the pending start and open the live page's calibration
    showMessage,            // show startFailureMessage under the controls
};
StartReaction startReaction(SessionServiceError error);

// One short sentence per refusal; empty for a session that already runs.
QString startFailureMessage(SessionServiceError error);
// When the new session could not be written to the store.
QString startStoreFailureMessage();

}  // namespace alignetta::menu
