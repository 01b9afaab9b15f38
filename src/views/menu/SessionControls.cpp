/*
 * Carries out the Start/Stop click. A running session is stopped. Otherwise a start is tried, and
 * a refusal is mapped through startReaction to an action or to a sentence for the popover.
 */
#include "views/menu/SessionControls.h"

#include "views/menu/MenuPopoverModel.h"

#include <exception>

namespace alignetta::menu {

QString toggleSession(MenuPopoverEnvironment& environment) {
    if (sessionRuns(environment.sessionState())) {
        environment.stopSession();
        environment.refreshTodaySummary();
        return QString();
    }
    // SessionServiceFailure is caught before std::exception so that a refusal gets its own
    // reaction. Any other standard exception returns the store-failure sentence.
    try {
        environment.startSession();
        return QString();
    } catch (const SessionServiceFailure& failure) {
        switch (startReaction(failure.error())) {
        case StartReaction::openFirstCalibration:
            environment.setPendingSessionStartAfterCalibration(true);
            environment.requestLiveRecalibration();
            return QString();
        case StartReaction::showMessage: return startFailureMessage(failure.error());
        case StartReaction::none: return QString();
        }
    } catch (const std::exception&) {
        return startStoreFailureMessage();
    }
    return QString();
}

}  // namespace alignetta::menu
