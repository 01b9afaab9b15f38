/*
 * Turns session state, the latest posture sample and today's summary into plain display models
 * that the views only draw. standardPage assembles these for the standard page. Separate helpers
 * map session-service errors to a start reaction and a sentence. Colours come from the kit theme.
 */
#include "views/menu/MenuPopoverModel.h"

#include "engine/PoseModelNotice.h"
#include "views/kit/Theme.h"

#include <cmath>
#include <cstdio>

namespace alignetta::menu {

using Kind = SessionState::Kind;

// Active, paused and suspended all count as a running session: they get the Stop button, and the
// refusal message is hidden.
bool sessionRuns(Kind state) {
    return state == Kind::active || state == Kind::paused || state == Kind::monitoringSuspended;
}

// Only cameraPermissionDenied leads to the permission page; every other state uses the standard
// page.
PopoverPage pageFor(Kind state) {
    return state == Kind::cameraPermissionDenied ? PopoverPage::cameraPermission : PopoverPage::standard;
}

StatusRowModel statusRow(Kind state) {
    switch (state) {
    case Kind::active: return {QStringLiteral("Monitoring active"), kit::colors::systemGreen};
    case Kind::paused: return {QStringLiteral("Session paused"), kit::colors::systemYellow};
    case Kind::monitoringSuspended: return {QStringLiteral("Monitoring suspended"), kit::colors::systemOrange};
    case Kind::uncalibrated: return {QStringLiteral("Not calibrated"), kit::colors::systemOrange};
    case Kind::idle: return {QStringLiteral("Idle \u2014 no active session"), kit::colors::systemGray};
    case Kind::cameraPermissionDenied: return {QStringLiteral("Camera access denied"), kit::colors::systemRed};
    }
    // Reached only for a value outside the listed kinds; it gives empty text and a default colour.
    return {};
}

QColor severityColor(SeverityLevel severity) {
    // Switches on the underlying Value; any value not listed falls back to green.
    switch (SeverityLevel::Value(severity)) {
    case SeverityLevel::green: return kit::colors::systemGreen;
    case SeverityLevel::yellow: return kit::colors::systemYellow;
    case SeverityLevel::red: return kit::colors::systemRed;
    }
    return kit::colors::systemGreen;
}

StrainRowModel strainRow(std::int64_t strain, SeverityLevel severity) {
    char text[32];
    // Printed as a plain decimal with no clamping; for example, 73 gives "73", and "/ 100" is a
    // separate text.
    std::snprintf(text, sizeof text, "%lld", static_cast<long long>(strain));
    return {QStringLiteral("Posture Strain"), QString::fromLatin1(text), severityColor(severity),
            QStringLiteral("/ 100")};
}

QString neckLoadText(double lbs) {
    // NaN or infinity shows "-- lbs" instead of a number.
    if (!std::isfinite(lbs)) return QStringLiteral("-- lbs");
    char text[48];
    // llround rounds halves away from zero, so 12.5 gives "13 lbs" and 12.4 gives "12 lbs".
    std::snprintf(text, sizeof text, "%lld lbs", static_cast<long long>(std::llround(lbs)));
    return QString::fromLatin1(text);
}

TodayRowModel todayRow(const std::optional<DaySummary>& summary) {
    // Without a summary, the placeholder flag tells the view to use the secondary colour.
    if (!summary) return {QStringLiteral("Today"), QStringLiteral("No data yet"), true};
    char text[96];
    // For example, 42 minutes and 3 reminders give "42 min active  •  3 reminders".
    std::snprintf(text, sizeof text, "%lld min active  \u2022  %lld reminders",
                  static_cast<long long>(summary->totalActiveMinutes), static_cast<long long>(summary->reminderCount));
    return {QStringLiteral("Today"), QString::fromUtf8(text), false};
}

StartStopModel startStop(Kind state) {
    // Every non-running state, including uncalibrated and camera-denied, shows Start.
    if (sessionRuns(state)) return {{QStringLiteral("Stop"), QStringLiteral("stop.fill")}, ControlPlate::stop};
    return {{QStringLiteral("Start"), QStringLiteral("play.fill")}, ControlPlate::start};
}

RecalibrateModel recalibrate(Kind state) {
    // Disabled only while uncalibrated; the label is then dimmed to 0.45 and the tooltip explains
    // why.
    const bool enabled = state != Kind::uncalibrated;
    return {{QStringLiteral("Recalibrate"), QStringLiteral("camera.viewfinder")},
            enabled,
            enabled ? 0.95 : 0.45,
            enabled ? QStringLiteral("Recalibrate") : QStringLiteral("Start first to complete initial calibration")};
}

const std::vector<NavigationItem>& navigationItems() {
    // Built once on first call; its order is the order of the navigation buttons.
    static const std::vector<NavigationItem> items = {
        {QStringLiteral("Live View"), QStringLiteral("chart.bar.xaxis"), NavigationTarget::live},
        {QStringLiteral("View History"), QStringLiteral("clock.arrow.circlepath"), NavigationTarget::history},
        {QStringLiteral("Settings"), QStringLiteral("gear"), NavigationTarget::settings},
        {QStringLiteral("Quit"), QStringLiteral("power"), NavigationTarget::quit},
    };
    return items;
}

StandardPageModel standardPage(Kind state, const std::optional<PostureSample>& latestSample,
                               const std::optional<DaySummary>& todaySummary) {
    // Starts with no detail, no strain and empty neck-load text, then fills in only what the state
    // allows.
    StandardPageModel page{statusRow(state), DetailElement::none, std::nullopt, QString(),
                           startStop(state),  recalibrate(state), todayRow(todaySummary)};
    // Live rows need both a sample and the active state, so a paused session with a sample shows
    // no detail rows.
    if (latestSample && state == Kind::active) {
        page.detail = DetailElement::strainAndNeckLoad;
        page.strain = strainRow(latestSample->postureStrain, latestSample->severity);
        page.neckLoad = neckLoadText(latestSample->estimatedNeckLoadLbs);
    } else if (state == Kind::uncalibrated) {
        page.detail = DetailElement::firstCalibrationHint;
    }
    return page;
}

// A missing calibration opens the first calibration. A session already running needs nothing.
// Camera and pose-model failures show a sentence.
StartReaction startReaction(SessionServiceError error) {
    switch (error) {
    case SessionServiceError::noActiveCalibration: return StartReaction::openFirstCalibration;
    case SessionServiceError::sessionAlreadyActive: return StartReaction::none;
    case SessionServiceError::cameraUnavailable:
    case SessionServiceError::cameraPermissionDenied:
    case SessionServiceError::poseModelUnavailable: return StartReaction::showMessage;
    }
    return StartReaction::none;
}

// Returns empty for sessionAlreadyActive, which the standard page treats as no message to show.
QString startFailureMessage(SessionServiceError error) {
    switch (error) {
    case SessionServiceError::cameraUnavailable:
        return QStringLiteral("The camera could not be started. Check that it is connected and not in use by another app.");
    case SessionServiceError::cameraPermissionDenied:
        return QStringLiteral("Alignetta may not use the camera, so monitoring cannot start.");
    case SessionServiceError::noActiveCalibration:
        return QStringLiteral("Calibrate first: monitoring starts after your first calibration.");
    case SessionServiceError::poseModelUnavailable: return poseModelMissingText();
    case SessionServiceError::sessionAlreadyActive: return QString();
    }
    return QString();
}

// Used when startSession throws the store's error rather than a SessionServiceFailure, so there is
// no error kind to switch on.
QString startStoreFailureMessage() {
    return QStringLiteral("The session could not be saved, so monitoring did not start. Please try again.");
}

}  // namespace alignetta::menu
