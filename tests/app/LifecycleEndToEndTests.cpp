// The real application's life cycle on a private X display: a later launch
// hands its URL to the running instance and exits; SIGTERM, a confirmed
// quit, SIGHUP and the display going away all store the session's end and
// send "app_terminated" with the uptime to a loopback analytics endpoint.

#include "PopoverClicks.h"
#include "RunningApplication.h"
#include "storage/SettingsService.h"
#include "storage/StorageService.h"
#include "support/LoopbackHttpServer.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>

using namespace alignetta;
using namespace alignetta::test;

namespace {

// A launch that should hand over and exit at once.
int launchAgain(const QProcessEnvironment& env, const QStringList& arguments) {
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral(ALIGNETTA_EXECUTABLE), arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(3000);
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// The analytics events received, by name, with their properties.
std::vector<std::pair<QString, QJsonObject>> analyticsEvents(const LoopbackHttpServer& server) {
    std::vector<std::pair<QString, QJsonObject>> events;
    for (const auto& request : server.requests()) {
        const QJsonObject body = QJsonDocument::fromJson(request.body).object();
        events.emplace_back(body.value("event").toString(), body.value("properties").toObject());
    }
    return events;
}

std::optional<QJsonObject> eventNamed(const LoopbackHttpServer& server, const QString& name) {
    for (const auto& [event, properties] : analyticsEvents(server))
        if (event == name) return properties;
    return std::nullopt;
}

// Reminders as soon as the warm-up is over: any strain counts, at once.
void remindAtOnce(const AppHome& home) {
    QDir().mkpath(QFileInfo(home.databasePath()).path());
    SettingsService settings(std::make_shared<StorageService>(home.databasePath()));
    UserSettings value = settings.settings();
    value.reminderThresholdStrain = 0;
    value.reminderSustainedDurationSeconds = 0;
    settings.update(value);
}

// Reminder rows: how many, and how many have their dismissal stored.
std::pair<int, int> reminderRows(const QString& databasePath) {
    const auto row = queryRow(databasePath, "SELECT COUNT(*), COUNT(dismissedAt) FROM reminder_events");
    return row.size() == 2 ? std::pair(row[0], row[1]) : std::pair(-1, -1);
}

}  // namespace

TEST(LifecycleEndToEnd, ALaterLaunchHandsItsURLToTheRunningInstanceAndExits) {
    if (!VirtualDesktop::available(false)) GTEST_SKIP() << "Xvfb, xdotool or xwininfo missing";
    VirtualDesktop desktop;
    ASSERT_TRUE(desktop.started());
    AppHome home;
    QProcessEnvironment env = home.environment(desktop);
    // Sign-in configured (the backend itself is never reached).
    env.insert("ALIGNETTA_SUPABASE_URL", "https://127.0.0.1:9");
    env.insert("ALIGNETTA_SUPABASE_ANON_KEY", "public-key");
    const QString log = home.path("tmp") + "/first.log";
    const QString socket = home.path("runtime") + "/alignetta-instance";

    // The first launch with a callback URL opens the settings page.
    RunningApp first(env, {"alignetta://auth/callback?error=access_denied"}, log);
    ASSERT_TRUE(first.process.waitForStarted(5000));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(socket); }, 20000));
    EXPECT_TRUE(waitFor([&] { return !desktop.mappedWindows(QSize(760, 680)).empty(); }, 20000));

    // A later launch with a foreign URL: it hands it over and exits; the
    // running one rejects it, logging only a masked hash of it. The settings
    // page comes up again, marked with the launch's activation token.
    QProcessEnvironment later = env;
    later.insert("DESKTOP_STARTUP_ID", "alignetta-test_TIME0");
    EXPECT_EQ(launchAgain(later, {"alignetta://elsewhere/callback?code=90817263"}), 0);
    EXPECT_TRUE(waitFor([&] {
        const QStringList windows =
            desktop.run("xdotool", {"search", "--onlyvisible", "--name", "^Alignetta$"}).split('\n', Qt::SkipEmptyParts);
        for (const QString& window : windows) {
            if (desktop.run("xprop", {"-id", window, "_NET_STARTUP_ID"}).contains("\"alignetta-test_TIME0\""))
                return true;
        }
        return false;
    }));
    EXPECT_TRUE(waitFor([&] { return first.output().contains("Rejected auth callback candidate: <mask.hash: '"); }));
    EXPECT_FALSE(first.output().contains("90817263"));
    EXPECT_FALSE(first.output().contains("elsewhere"));

    // A plain later launch asks for a reopen and exits as well; the first
    // instance keeps running throughout.
    EXPECT_EQ(launchAgain(env, {}), 0);
    EXPECT_EQ(first.process.state(), QProcess::Running);

    // Once the first has ended, a launch runs on its own again (the socket
    // is taken over, not handed to).
    first.process.terminate();
    ASSERT_TRUE(first.process.waitForFinished(15000));
    RunningApp second(env, {}, home.path("tmp") + "/second.log");
    ASSERT_TRUE(second.process.waitForStarted(5000));
    EXPECT_FALSE(second.process.waitForFinished(3000)) << "the second launch should keep running";
}

TEST(LifecycleEndToEnd, SigtermAndAConfirmedQuitEndTheSessionAndSendAppTerminated) {
    if (!VirtualDesktop::available(true)) GTEST_SKIP() << "Xvfb, trayer, xdotool or xwininfo missing";
    LoopbackHttpServer analytics;
    analytics.respond("POST", "/i/v0/e/", LoopbackResponse::text(200, "{\"status\":1}"));

    // Both ways end a running session without a question for SIGTERM and
    // after the question's Quit for Ctrl+Q in the detail window.
    for (const bool confirmedQuit : {false, true}) {
        SCOPED_TRACE(confirmedQuit ? "confirmed quit" : "SIGTERM");
        analytics.clearRequests();
        VirtualDesktop desktop;
        ASSERT_TRUE(desktop.started());
        ASSERT_TRUE(desktop.startTray());
        AppHome home;
        home.storeCalibration();
        remindAtOnce(home);
        QProcessEnvironment env = home.environment(desktop);
        env.insert("ALIGNETTA_POSTHOG_PROJECT_TOKEN", "phc_test");
        env.insert("ALIGNETTA_POSTHOG_HOST", analytics.baseUrl().toString());
        RunningApp app(env);
        ASSERT_TRUE(app.process.waitForStarted(5000));

        const std::optional<QRect> tray = waitForTrayIcon(desktop);
        ASSERT_TRUE(tray);
        std::vector<QRect> popovers = openPopover(desktop, tray->center());
        ASSERT_FALSE(popovers.empty());
        desktop.click(popovers.front().topLeft() + startButtonOffset(SessionState::Kind::idle));
        ASSERT_TRUE(waitFor([&] { return sessionRows(home.databasePath()) == std::pair(1, 1); }));
        ASSERT_TRUE(waitFor([&] { return eventNamed(analytics, "app_launched").has_value(); }));
        // A reminder shows (and is stored) after the session's warm-up.
        ASSERT_TRUE(waitFor([&] { return reminderRows(home.databasePath()).first >= 1; }, 30000));
        const bool reminderOpen = reminderRows(home.databasePath()).second < reminderRows(home.databasePath()).first;

        if (!confirmedQuit) {
            ::kill(pid_t(app.process.processId()), SIGTERM);
        } else {
            // Live View brings up the detail window, where Ctrl+Q asks to quit.
            const QPoint liveView = popovers.front().topLeft() + navigationOffset("Live View", SessionState::Kind::active);
            std::vector<QRect> details;
            for (int attempt = 0; attempt < 3 && details.empty(); ++attempt) {
                desktop.click(liveView);
                waitFor([&] { return !(details = desktop.mappedWindows(QSize(760, 680))).empty(); }, 6000);
            }
            ASSERT_FALSE(details.empty());
            QString question;
            for (int attempt = 0; attempt < 4 && question.isEmpty(); ++attempt) {
                desktop.click(details.front().center());
                desktop.run("xdotool", {"key", "ctrl+q"});
                waitFor([&] {
                    question = desktop.run("xdotool", {"search", "--onlyvisible", "--name", "^Quit Alignetta\\?$"})
                                   .trimmed();
                    return !question.isEmpty();
                }, 5000);
            }
            ASSERT_FALSE(question.isEmpty()) << "no quit question";
            // Quit is the default button.
            for (int attempt = 0; attempt < 3 && app.process.state() != QProcess::NotRunning; ++attempt) {
                desktop.run("xdotool", {"windowactivate", "--sync", question.section('\n', 0, 0)});
                desktop.run("xdotool", {"key", "Return"});
                app.process.waitForFinished(5000);
            }
        }
        ASSERT_TRUE(app.process.waitForFinished(15000) || app.process.state() == QProcess::NotRunning);
        EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.process.exitCode(), 0);
        // Nothing is handed to the main queue once the application object is gone.
        EXPECT_FALSE(app.output().contains("work dropped")) << app.output().right(2000).toStdString();

        EXPECT_EQ(sessionRows(home.databasePath()), std::pair(1, 0));
        // The reminder shown at the end has its dismissal stored.
        const auto reminders = reminderRows(home.databasePath());
        EXPECT_EQ(reminders.second, reminders.first) << "a reminder was open at the end: " << reminderOpen;
        const auto terminated = eventNamed(analytics, "app_terminated");
        ASSERT_TRUE(terminated.has_value()) << "events seen: " << analytics.requestCount();
        EXPECT_TRUE((*terminated)["app_uptime_seconds"].isDouble());
        EXPECT_GT((*terminated)["app_uptime_seconds"].toDouble(), 0.0);
        EXPECT_TRUE(eventNamed(analytics, "monitoring_session_ended").has_value());
    }
}

// The display going away (its X server killed, as in a crash) and a hang-up
// end the application as SIGTERM does: the session's end, its average and
// its buffered samples are stored, "app_terminated" is sent, and the process
// exits by itself, never by a signal, even with a reminder on the screen.
TEST(LifecycleEndToEnd, LosingTheDisplayOrAHangUpEndsTheSessionCleanly) {
    if (!VirtualDesktop::available(false)) GTEST_SKIP() << "Xvfb, xdotool or xwininfo missing";
    LoopbackHttpServer analytics;
    analytics.respond("POST", "/i/v0/e/", LoopbackResponse::text(200, "{\"status\":1}"));

    struct Case {
        const char* name;
        bool killDisplay;
        int exitCode;
    };
    for (const Case& c : {Case{"X server killed", true, 1}, Case{"SIGHUP", false, 0}}) {
        SCOPED_TRACE(c.name);
        analytics.clearRequests();
        VirtualDesktop desktop;
        ASSERT_TRUE(desktop.started());
        AppHome home;
        remindAtOnce(home);
        const QString video = home.writeCameraVideo();
        ASSERT_FALSE(video.isEmpty());
        QProcessEnvironment env = home.environment(desktop, video);
        env.insert("ALIGNETTA_POSTHOG_PROJECT_TOKEN", "phc_test");
        env.insert("ALIGNETTA_POSTHOG_HOST", analytics.baseUrl().toString());
        RunningApp app(env, {"--calibration-smoke"}, home.path("tmp") + "/app.log");
        ASSERT_TRUE(app.process.waitForStarted(5000));

        StatusTrail trail(home);
        ASSERT_TRUE(trail.followToTheEnd(60000)) << trail.phases.join(", ").toStdString();
        ASSERT_EQ(trail.phases.last(), "ok/session_started") << trail.last.value("error").toString().toStdString();
        // A few seconds of session, some of it still in the sample buffer,
        // with a reminder on the screen.
        ASSERT_TRUE(waitFor([&] { return reminderRows(home.databasePath()).first >= 1; }, 30000));
        ASSERT_EQ(sessionRows(home.databasePath()), std::pair(1, 1));

        if (c.killDisplay) desktop.killServer();
        else ::kill(pid_t(app.process.processId()), SIGHUP);
        ASSERT_TRUE(app.process.waitForFinished(20000)) << "still running";
        const std::string log = app.output().right(3000).toStdString();
        EXPECT_EQ(app.process.exitStatus(), QProcess::NormalExit) << log;
        EXPECT_EQ(app.process.exitCode(), c.exitCode) << log;

        EXPECT_EQ(sessionRows(home.databasePath()), std::pair(1, 0)) << log;
        EXPECT_GT(sampleCount(home.databasePath()), 0);
        EXPECT_EQ(queryRow(home.databasePath(), "SELECT COUNT(*) FROM sessions WHERE avgPostureStrain IS NOT NULL"),
                  std::vector<int>{1});
        const auto reminders = reminderRows(home.databasePath());
        EXPECT_EQ(reminders.second, reminders.first) << "a reminder was left without its dismissal";
        EXPECT_EQ(integrityCheck(home.databasePath()), "ok");
        EXPECT_TRUE(eventNamed(analytics, "app_terminated").has_value()) << log;
        EXPECT_TRUE(eventNamed(analytics, "monitoring_session_ended").has_value());
    }
}
