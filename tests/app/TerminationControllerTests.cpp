/*
 * Tests the termination controller through four hooks that record their calls: prepare, cancel,
 * ask and terminate are each appended to a list, and the ask hook returns whatever answer the test
 * has set. A request prepares at once and replies terminateLater. The question runs only when
 * queued events are processed, so each test drains the event loop before it checks the calls. The
 * fixture's teardown takes the skip flag, so a popover quit in one test cannot skip the question
 * in the next.
 */
#include "app/QuitConfirmation.h"
#include "app/TerminationController.h"
#include "appstate/TerminationRequest.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

namespace alignetta {
namespace {

// Records every hook call; the answer to the question is set per test.
struct TerminationFixture : ::testing::Test {
    // Hook names in call order; tests clear it between phases so they compare only the newest
    // calls.
    std::vector<QString> calls;
    bool answer = true;
    TerminationController controller{TerminationController::Hooks{
        [this] { calls.push_back(QStringLiteral("prepare")); },
        [this] { calls.push_back(QStringLiteral("cancel")); },
        [this] {
            calls.push_back(QStringLiteral("ask"));
            return answer;
        },
        [this] { calls.push_back(QStringLiteral("terminate")); },
    }};

    // A single processEvents pass is enough to run the queued question and its outcome, and the
    // tests rely on that.
    void runLaterTurns() { QCoreApplication::processEvents(); }
    // Taking the skip flag consumes it, so a flag left by the popover test does not carry into a
    // later test.
    void TearDown() override { QuitConfirmation::takeSkipFlag(); }
};

// Two prepares but one ask: the second request joins the pending reply instead of queuing a second
// question.
TEST_F(TerminationFixture, TwoRequestsBeforeTheQuestionShowOneQuestion) {
    EXPECT_EQ(controller.requestTermination(), TerminationController::Reply::terminateLater);
    EXPECT_EQ(controller.requestTermination(), TerminationController::Reply::terminateLater);
    // The question never runs inside the request itself.
    EXPECT_EQ(calls, (std::vector<QString>{"prepare", "prepare"}));
    EXPECT_TRUE(controller.isReplyPending());

    runLaterTurns();
    EXPECT_EQ(calls, (std::vector<QString>{"prepare", "prepare", "ask", "terminate"}));
    EXPECT_FALSE(controller.isReplyPending());
}

TEST_F(TerminationFixture, CancelKeepsRunningAndTheNextRequestAsksAgain) {
    // A "no" answer ends in cancel. The controller stays usable, and the next request prepares and
    // asks afresh.
    answer = false;
    controller.requestTermination();
    runLaterTurns();
    EXPECT_EQ(calls, (std::vector<QString>{"prepare", "ask", "cancel"}));

    calls.clear();
    answer = true;
    controller.requestTermination();
    runLaterTurns();
    EXPECT_EQ(calls, (std::vector<QString>{"prepare", "ask", "terminate"}));
}

TEST_F(TerminationFixture, PopoverQuitSkipsTheQuestionOnceOnly) {
    // Routes termination::request to this controller. It is reset to empty at the end so later
    // tests do not reach a destroyed fixture.
    termination::setHandler([this] { controller.requestTermination(); });
    // Skips prepare and ask and consumes the flag, so the following request asks again.
    QuitConfirmation::quitWithoutConfirmation();
    // No preparation, no question: terminated at once.
    EXPECT_EQ(calls, (std::vector<QString>{"terminate"}));

    calls.clear();
    termination::request();
    runLaterTurns();
    EXPECT_EQ(calls, (std::vector<QString>{"prepare", "ask", "terminate"}));
    termination::setHandler({});
}

// Logging out asks at once when the session manager lets us; a question a
// request had queued is answered by it, so only one is shown.
TEST_F(TerminationFixture, SessionManagerQuestionAnswersAQueuedOne) {
    // The request queues a question. askNow then prepares and asks at once and returns the answer,
    // and the queued question takes that answer instead of asking. That gives one ask and two
    // prepares, with the cancel coming on the next turn.
    controller.requestTermination();
    answer = false;
    EXPECT_FALSE(controller.askNow());
    runLaterTurns();
    EXPECT_EQ(calls, (std::vector<QString>{"prepare", "prepare", "ask", "cancel"}));

    calls.clear();
    answer = true;
    // With nothing queued, askNow prepares and asks. On "yes" it returns true but does not call
    // terminate itself.
    EXPECT_TRUE(controller.askNow());
    EXPECT_EQ(calls, (std::vector<QString>{"prepare", "ask"}));  // the caller ends the application
}

TEST_F(TerminationFixture, SessionEndingAsksOnlyWhenInteractionIsAllowed) {
    struct Case {
        bool allowsInteraction;
        bool answer;
        bool quits;
        std::vector<QString> calls;
    };
    // Without interaction the session ends at once with no preparation or question. With
    // interaction the answer chooses between terminate and cancel, and sessionEnding's result says
    // whether the application quits.
    for (const Case& c : {Case{false, false, true, {"terminate"}},
                          Case{true, true, true, {"prepare", "ask", "terminate"}},
                          Case{true, false, false, {"prepare", "ask", "cancel"}}}) {
        calls.clear();
        answer = c.answer;
        EXPECT_EQ(controller.sessionEnding(c.allowsInteraction), c.quits);
        runLaterTurns();
        EXPECT_EQ(calls, c.calls) << c.allowsInteraction << c.answer;
    }
}

}  // namespace
}  // namespace alignetta
