/*
 * Chooses the line shown under the paused-session headline. The session state decides first, and
 * the last suspension reason only refines it while monitoring is suspended.
 */
#include "views/reminders/PausedSessionTexts.h"

namespace alignetta::pausedSession {

QString reasonText(SessionState::Kind state, MonitoringSuspensionReason lastReason) {
    // Any state other than a monitoring suspension gets the general resume prompt, whatever the
    // last reason was.
    if (state != SessionState::Kind::monitoringSuspended)
        return QStringLiteral("Tap Resume when you're ready to start monitoring again.");
    switch (lastReason) {
    case MonitoringSuspensionReason::notInFrame: return QStringLiteral("We paused because you left the camera view.");
    case MonitoringSuspensionReason::lowVisibility:
        return QStringLiteral("We paused because the camera could not see you clearly.");
    case MonitoringSuspensionReason::shouldersNotVisible:
        return QStringLiteral("We paused because your shoulders are not clearly in view.");
    }
    // Reached only for a reason value outside the three cases, which gives an empty line.
    return QString();
}

}  // namespace alignetta::pausedSession
