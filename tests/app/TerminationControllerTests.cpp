#include "app/QuitConfirmation.h"
#include "app/TerminationController.h"
#include "app/state/TerminationRequest.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <vector>

namespace alignetta {
namespace {

// Records every hook call; the answer to the question is set per test.
struct TerminationFixture : ::testing::Test {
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

    void runLaterTurns() { QCoreApplication::processEvents(); }
    void TearDown() override { QuitConfirmation::takeSkipFlag(); }
};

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
    termination::setHandler([this] { controller.requestTermination(); });
    QuitConfirmation::quitWithoutConfirmation();
    // No preparation, no question: terminated at once.
    EXPECT_EQ(calls, (std::vector<QString>{"terminate"}));

    calls.clear();
    termination::request();
    runLaterTurns();
    EXPECT_EQ(calls, (std::vector<QString>{"prepare", "ask", "terminate"}));
    termination::setHandler({});
}

}  // namespace
}  // namespace alignetta
