#pragma once

#include "monitoring/SessionService.h"

#include <QString>

namespace alignetta {

// The session-status toast and the popover's paused-session page (built, but
// no page of the popover places it) share the reminder cards' look; these are
// their fixed words.
namespace pausedSession {
inline const QString cardTitle = QStringLiteral("Alignetta");
inline const QString headline = QStringLiteral("Session paused");
inline const QString resumeTitle = QStringLiteral("Resume");
inline const QString stopTitle = QStringLiteral("Stop");
inline const QString quitTitle = QStringLiteral("Quit");

// The line under the headline: why monitoring stopped.
QString reasonText(SessionState::Kind state, MonitoringSuspensionReason lastReason);
}  // namespace pausedSession

// The session-status notices' own words beyond the suspension reasons.
namespace sessionNotices {
inline const QString sleepTitle = QStringLiteral("Session paused");
inline const QString sleepDetail = QStringLiteral("Monitoring paused while your computer was asleep.");
inline const QString wakeTitle = QStringLiteral("Session resumed");
inline const QString wakeDetail = QStringLiteral("Monitoring resumed after your computer woke.");
inline constexpr double wakeDismissSeconds = 4.0;
}  // namespace sessionNotices

}  // namespace alignetta
