/*
 * Checks the sentence the paused page shows for each session state and suspension reason. A
 * suspended session explains its reason, while a paused one asks the user to resume whatever
 * reason is passed.
 */
#include "views/reminders/PausedSessionTexts.h"

#include <gtest/gtest.h>

namespace alignetta {
namespace {

using Kind = SessionState::Kind;

TEST(PausedSessionTexts, ReasonPerState) {
    using pausedSession::reasonText;
    EXPECT_EQ(reasonText(Kind::monitoringSuspended, MonitoringSuspensionReason::notInFrame),
              "We paused because you left the camera view.");
    EXPECT_EQ(reasonText(Kind::monitoringSuspended, MonitoringSuspensionReason::lowVisibility),
              "We paused because the camera could not see you clearly.");
    EXPECT_EQ(reasonText(Kind::monitoringSuspended, MonitoringSuspensionReason::shouldersNotVisible),
              "We paused because your shoulders are not clearly in view.");
    // For a paused session the reason is ignored; the lowVisibility passed here does not change
    // the sentence.
    EXPECT_EQ(reasonText(Kind::paused, MonitoringSuspensionReason::lowVisibility),
              "Tap Resume when you're ready to start monitoring again.");
}

}  // namespace
}  // namespace alignetta
