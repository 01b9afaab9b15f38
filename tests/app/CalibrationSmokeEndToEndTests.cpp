// The calibration smoke run of the real application on a private X display:
// `--calibration-smoke` (or ALIGNETTA_AUTOMATION) with a still image as the
// camera, followed through the status file as an outside script would.

#include "RunningApplication.h"
#include "VirtualDesktop.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>

using namespace alignetta;
using alignetta::test::AppHome;
using alignetta::test::RunningApp;
using alignetta::test::VirtualDesktop;
using alignetta::test::waitFor;

namespace {

// The statuses the file went through, as "status/phase", each change once.
struct StatusTrail {
    QString path;
    QStringList phases;
    QJsonObject last;

    explicit StatusTrail(const AppHome& home) : path(home.path("tmp") + "/alignetta-calibration-smoke.json") {}

    // Polls the file until it ends with ok or failed (or the time is up).
    bool followToTheEnd(int timeoutMs) {
        return followUntil([](const QString& phase) { return phase.startsWith("ok/") || phase.startsWith("failed/"); },
                           timeoutMs);
    }

    // Polls the file until its phase passes the check (or the time is up).
    bool followUntil(const std::function<bool(const QString&)>& reached, int timeoutMs) {
        return waitFor([&] {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return false;
            const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
            if (object.isEmpty()) return false;
            for (const QJsonValue& value : object)
                if (!value.isString()) ADD_FAILURE() << "not a string: " << QJsonDocument(object).toJson().constData();
            const QString phase = object.value("status").toString() + "/" + object.value("phase").toString();
            if (phases.isEmpty() || phases.last() != phase) phases << phase;
            last = object;
            return reached(phase);
        }, timeoutMs);
    }
};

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

}  // namespace
