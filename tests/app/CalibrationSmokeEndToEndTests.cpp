// The calibration smoke run of the real application on a private X display:
// `--calibration-smoke` (or ALIGNETTA_AUTOMATION) with a still image as the
// camera, followed through the status file as an outside script would.

#include "RunningApplication.h"
#include "VirtualDesktop.h"
#include "engine/PoseModelNotice.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>


using namespace alignetta;
using alignetta::test::AppHome;
using alignetta::test::RunningApp;
using alignetta::test::StatusTrail;
using alignetta::test::VirtualDesktop;
using alignetta::test::waitFor;

namespace {

QString writeImage(const AppHome& home, const char* name, const QImage& image) {
    const QString path = home.path("home") + "/" + name;
    image.save(path);
    return path;
}

class CalibrationSmokeEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!VirtualDesktop::available(false)) GTEST_SKIP() << "Xvfb, xdotool or xwininfo missing";
        ASSERT_TRUE(desktop.started());
    }
    QString logFile() const { return home.path("home") + "/alignetta.log"; }

    VirtualDesktop desktop;
    AppHome home;
};

TEST_F(CalibrationSmokeEndToEnd, ThePhotoCalibratesStartsASessionAndStoresSamples) {
    RunningApp app(home.environment(desktop), {"--calibration-smoke"}, logFile());
    ASSERT_TRUE(app.process.waitForStarted(5000));
    StatusTrail trail(home);
    ASSERT_TRUE(trail.followToTheEnd(60000)) << trail.phases.join(", ").toStdString();
    EXPECT_EQ(trail.phases.last(), "ok/session_started") << trail.last.value("error").toString().toStdString();
    // The hook's own first record is replaced on the next turn; its log line shows it was written.
    EXPECT_TRUE(app.output().contains("Calibration smoke automation hook entered"));
    const int idle = trail.phases.indexOf("running/idle");
    const int capturing = trail.phases.indexOf("running/capturing");
    EXPECT_GE(idle, 0);
    EXPECT_GT(capturing, idle);
    EXPECT_TRUE(waitFor([&] { return test::sampleCount(home.databasePath()) > 0; }, 30000));
    EXPECT_EQ(test::sessionRows(home.databasePath()).second, 1);
}

TEST_F(CalibrationSmokeEndToEnd, ABlankPictureKeepsTheCaptureWaitingForAPerson) {
    // A manual capture counts only time in which a person is seen, with no
    // limit of its own: an empty room leaves it capturing, and the run with it.
    QImage blank(640, 480, QImage::Format_RGB32);
    blank.fill(Qt::white);
    QProcessEnvironment env = home.environment(desktop, writeImage(home, "blank.png", blank));
    env.insert("ALIGNETTA_AUTOMATION", "calibration_smoke");
    RunningApp app(env, {}, logFile());
    ASSERT_TRUE(app.process.waitForStarted(5000));
    StatusTrail trail(home);
    // A busy machine may take long to get there; once capturing, the run
    // must stay so for longer than a capture with a person would take.
    ASSERT_TRUE(trail.followUntil([](const QString& phase) { return phase == "running/capturing"; }, 60000))
        << trail.phases.join(", ").toStdString();
    ASSERT_FALSE(trail.followToTheEnd(12000)) << trail.phases.join(", ").toStdString();
    // Polls may see the hook's first record or miss the idle one on a busy
    // machine: check the order of what was seen, not that nothing else was.
    const QString seen = trail.phases.join(", ");
    EXPECT_EQ(trail.phases.last(), "running/capturing") << seen.toStdString();
    const qsizetype idle = trail.phases.indexOf("running/idle");
    if (idle >= 0) EXPECT_LT(idle, trail.phases.indexOf("running/capturing")) << seen.toStdString();
    for (const QString& phase : trail.phases)
        EXPECT_FALSE(phase.startsWith("ok/") || phase.startsWith("failed/")) << seen.toStdString();
    EXPECT_EQ(trail.last.value("elapsedSeconds"), "0.00");
    EXPECT_EQ(trail.last.value("totalSeconds"), "10.00");
    EXPECT_EQ(trail.last.value("framesCollected"), "0");
    EXPECT_EQ(test::sessionRows(home.databasePath()).first, 0);
}

TEST_F(CalibrationSmokeEndToEnd, AnUnreadableCameraSourceFailsTheStart) {
    const QString broken = home.path("home") + "/broken.png";
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("this is not a picture");
    }
    RunningApp app(home.environment(desktop, broken), {"--calibration-smoke"}, logFile());
    ASSERT_TRUE(app.process.waitForStarted(5000));
    StatusTrail trail(home);
    ASSERT_TRUE(trail.followToTheEnd(30000)) << trail.phases.join(", ").toStdString();
    EXPECT_EQ(trail.phases.last(), "failed/start_calibration");
    EXPECT_FALSE(trail.last.value("error").toString().isEmpty());
}

TEST_F(CalibrationSmokeEndToEnd, AMissingPoseModelFailsTheStartAndSaysWhatToDo) {
    const QString noModels = home.path("home") + "/no-models";
    ASSERT_TRUE(QDir().mkpath(noModels));
    QProcessEnvironment env = home.environment(desktop);
    env.insert("ALIGNETTA_MODELS_DIR", noModels);
    RunningApp app(env, {"--calibration-smoke"}, logFile());
    ASSERT_TRUE(app.process.waitForStarted(5000));
    StatusTrail trail(home);
    ASSERT_TRUE(trail.followToTheEnd(30000)) << trail.phases.join(", ").toStdString();
    EXPECT_EQ(trail.phases.last(), "failed/start_calibration");
    EXPECT_EQ(trail.last.value("error").toString(), poseModelMissingText());
    EXPECT_EQ(app.process.state(), QProcess::Running) << "the application keeps running";
}

}  // namespace
