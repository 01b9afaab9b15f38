// The alignetta executable: a tray application with one application delegate
// that builds every service once the event loop runs. One instance runs per
// user: a later launch hands its URLs (or a reopen request) to it and exits.

#include "app/ActivationToken.h"
#include "app/AppDelegate.h"
#include "app/DisplayLossGuard.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"

#include <QApplication>
#include <QProcessEnvironment>
#include <QSessionManager>
#include <QTimer>

#include <clocale>

namespace {

QList<QUrl> urlsOf(const alignetta::LaunchMessage& message) {
    QList<QUrl> urls;
    for (const QString& text : message.urls) urls.append(QUrl(text));
    return urls;
}

// What a launch (this one or a later one) asked for.
void handleLaunchMessage(alignetta::AppDelegate& delegate, const alignetta::LaunchMessage& message) {
    alignetta::activation::setPendingToken(message.activationToken);
    if (message.urls.isEmpty())
        delegate.applicationShouldHandleReopen(false);
    else
        delegate.applicationOpenURLs(urlsOf(message));
}

}  // namespace

int main(int argc, char* argv[]) {
    // Reminder panels place themselves and stay on top, which Wayland does not
    // let a client do: use X11 (XWayland on a Wayland desktop) unless told
    // otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");

    // Read before Qt starts: its X11 connection takes DESKTOP_STARTUP_ID out
    // of the environment for its own first window.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    const alignetta::LaunchMessage launch =
        alignetta::LaunchMessage::fromLaunch(arguments, QProcessEnvironment::systemEnvironment());

    QApplication application(argc, argv);
    // Formatted numbers use a full stop whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Alignetta"));
    QApplication::setOrganizationName(QStringLiteral("Alignetta"));
    QApplication::setDesktopFileName(QStringLiteral("alignetta"));
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    alignetta::SingleInstance instance;
    const auto handoff = instance.handOff(launch);
    if (handoff == alignetta::SingleInstance::Handoff::delivered) return 0;
    if (handoff == alignetta::SingleInstance::Handoff::failed) {
        qWarning("Alignetta is running but did not answer; not starting a second one");
        return 1;
    }
    instance.listen();

    alignetta::AppDelegate delegate;
    QObject::connect(&instance, &alignetta::SingleInstance::messageReceived, &delegate,
                     [&delegate](const alignetta::LaunchMessage& message) { handleLaunchMessage(delegate, message); });
    // A display that goes away ends the application as SIGTERM does, from
    // inside Qt's X11 layer, which would otherwise exit() under running threads.
    alignetta::DisplayLossGuard displayLossGuard([&delegate] { delegate.applicationWillTerminate(); });
    // SIGTERM, SIGINT and SIGHUP end the application without the quit question.
    alignetta::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &alignetta::TerminationSignals::terminationRequested, &delegate,
                     [&delegate] { delegate.terminateNow(); });
    // Logging out asks only when the session manager lets us.
    QObject::connect(&application, &QGuiApplication::commitDataRequest, &delegate, [&delegate](QSessionManager& manager) {
        const bool allowsInteraction = manager.allowsInteraction();
        const bool quit = delegate.sessionManagerQuitRequested(allowsInteraction);
        if (allowsInteraction) manager.release();
        if (!quit) manager.cancel();
    });
    QTimer::singleShot(0, &delegate, [&delegate, launch] {
        delegate.applicationDidFinishLaunching();
        // A URL the first launch was opened with is handled like a later one.
        if (!launch.urls.isEmpty()) delegate.applicationOpenURLs(urlsOf(launch));
    });
    return QApplication::exec();
}
