// The alignetta executable: a tray application with one application delegate
// that builds every service once the event loop runs.

#include "app/AppDelegate.h"
#include "app/TerminationSignals.h"

#include <QApplication>
#include <QTimer>

#include <clocale>

int main(int argc, char* argv[]) {
    // Reminder panels place themselves and stay on top, which Wayland does not
    // let a client do: use X11 (XWayland on a Wayland desktop) unless told
    // otherwise.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");

    QApplication application(argc, argv);
    // Formatted numbers use a full stop whatever the user's language.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Alignetta"));
    QApplication::setOrganizationName(QStringLiteral("Alignetta"));
    QApplication::setDesktopFileName(QStringLiteral("alignetta"));
    // A tray application: closing its last window does not end it.
    QApplication::setQuitOnLastWindowClosed(false);

    alignetta::AppDelegate delegate;
    // SIGTERM and SIGINT end the application without the quit question.
    alignetta::TerminationSignals terminationSignals;
    QObject::connect(&terminationSignals, &alignetta::TerminationSignals::terminationRequested, &delegate,
                     [&delegate] { delegate.terminateNow(); });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return QApplication::exec();
}
