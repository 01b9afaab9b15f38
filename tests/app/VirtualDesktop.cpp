/*
 * Runs a private Xvfb display and an optional trayer panel for end-to-end tests, and drives them
 * with xdotool, xwininfo and ImageMagick's import, each started with an environment pinned to that
 * display. The constructor learns the display number from the server's own output, and started()
 * depends on getting it. Each query (windows of a size, the tray panel, a window by title, a
 * screenshot) starts a fresh tool process, parses its text output and blocks until the tool
 * finishes or times out. The destructor stops the tray before the server.
 */
#include "VirtualDesktop.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

namespace alignetta::test {

namespace {
// Asks the process to terminate, then kills it if it has not finished after three seconds. The
// pointer is reset either way, so a second stop does nothing.
void stop(std::unique_ptr<QProcess>& process) {
    if (!process) return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
    process.reset();
}
}  // namespace

// Only checks that the tools are on PATH; import is checked separately by canGrab.
bool VirtualDesktop::available(bool withTray) {
    QStringList tools{"Xvfb", "xdotool", "xwininfo"};
    if (withTray) tools << "trayer";
    for (const QString& tool : tools)
        if (QStandardPaths::findExecutable(tool).isEmpty()) return false;
    return true;
}

VirtualDesktop::VirtualDesktop(QSize screen) {
    server_ = std::make_unique<QProcess>();
    server_->setProcessChannelMode(QProcess::SeparateChannels);
    // -displayfd 1: the server picks a free display and prints its number.
    server_->start(QStringLiteral("Xvfb"),
                   {"-displayfd", "1", "-screen", "0", QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height()),
                    "-nolisten", "tcp"});
    // If the server does not start, display_ stays empty and started() reports false.
    if (!server_->waitForStarted(5000)) return;
    QElapsedTimer timer;
    timer.start();
    QByteArray output;
    // Reads until the line with the display number ends, polling in 200 ms slices, and stops after
    // ten seconds.
    while (!output.contains('\n') && timer.elapsed() < 10000) {
        server_->waitForReadyRead(200);
        output += server_->readAllStandardOutput();
    }
    const QString number = QString::fromLatin1(output).trimmed();
    // For example, output "99\n" gives display_ ":99".
    if (!number.isEmpty()) display_ = QStringLiteral(":") + number;
}

VirtualDesktop::~VirtualDesktop() {
    stop(tray_);
    stop(server_);
}

void VirtualDesktop::killServer() {
    if (!server_) return;
    server_->kill();
    server_->waitForFinished(5000);
}

// Removing WAYLAND_DISPLAY and forcing the xcb platform keeps Qt clients off any Wayland session
// of the host and on the virtual display.
QProcessEnvironment VirtualDesktop::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", display_);
    env.remove("WAYLAND_DISPLAY");
    env.insert("QT_QPA_PLATFORM", "xcb");
    return env;
}

// Success means a visible trayer window with a readable geometry showed up within ten seconds,
// polled every 100 ms.
bool VirtualDesktop::startTray() {
    tray_ = std::make_unique<QProcess>();
    tray_->setProcessEnvironment(environment());
    tray_->start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                            "24", "--transparent", "false", "--SetDockType", "true"});
    if (!tray_->waitForStarted(5000)) return false;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (trayGeometry()) return true;
        QThread::msleep(100);
    }
    return false;
}

QString VirtualDesktop::run(const QString& program, const QStringList& arguments) const {
    QProcess process;
    process.setProcessEnvironment(environment());
    process.start(program, arguments);
    // A tool is given ten seconds, and whatever it printed is returned, possibly empty.
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

std::vector<QRect> VirtualDesktop::mappedWindows(QSize size) const {
    // Lines such as:  0x400007 "name": ("a" "b")  280x360+100+28  +100+28
    static const QRegularExpression line(QStringLiteral(R"((\d+)x(\d+)\+-?\d+\+-?\d+\s+\+(-?\d+)\+(-?\d+))"));
    std::vector<QRect> result;
    const QString tree = run(QStringLiteral("xwininfo"), {"-root", "-tree"});
    for (const QString& text : tree.split('\n')) {
        const auto match = line.match(text);
        if (!match.hasMatch()) continue;
        const QSize found(match.captured(1).toInt(), match.captured(2).toInt());
        if (found != size) continue;
        // Only windows that are mapped: ask for the state of this one.
        const QString id = text.trimmed().section(' ', 0, 0);
        if (!run(QStringLiteral("xwininfo"), {"-id", id}).contains(QStringLiteral("IsViewable"))) continue;
        result.emplace_back(QPoint(match.captured(3).toInt(), match.captured(4).toInt()), found);
    }
    return result;
}

std::optional<QRect> VirtualDesktop::geometry(const QString& windowId) const {
    // --shell prints KEY=value lines; keys other than the four read here are ignored.
    const QString shell = run(QStringLiteral("xdotool"), {"getwindowgeometry", "--shell", windowId.trimmed()});
    int x = 0, y = 0, w = 0, h = 0;
    for (const QString& entry : shell.split('\n')) {
        const QString key = entry.section('=', 0, 0);
        const int value = entry.section('=', 1).toInt();
        if (key == "X") x = value;
        if (key == "Y") y = value;
        if (key == "WIDTH") w = value;
        if (key == "HEIGHT") h = value;
    }
    // A zero or missing size means xdotool reported no usable geometry for that id.
    if (w <= 0 || h <= 0) return std::nullopt;
    return QRect(x, y, w, h);
}

std::optional<QRect> VirtualDesktop::trayGeometry() const {
    // trayer maps a small helper window too; the panel is the widest one.
    std::optional<QRect> widest;
    const QString ids = run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "trayer"});
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
        const std::optional<QRect> found = geometry(id);
        // Keeps the widest window; on a tie, the first one found stays.
        if (found && (!widest || found->width() > widest->width())) widest = found;
    }
    return widest;
}

std::optional<VirtualDesktop::Window> VirtualDesktop::windowNamed(const QString& title) const {
    // The title is regex-escaped and anchored, so dots or brackets in it match literally and only
    // the whole title matches.
    const QString pattern = QLatin1Char('^') + QRegularExpression::escape(title) + QLatin1Char('$');
    const QString ids = run(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", pattern});
    for (const QString& id : ids.split('\n', Qt::SkipEmptyParts)) {
        // Returns the first id whose geometry can be read, skipping ids for which xdotool reports
        // none.
        if (const std::optional<QRect> found = geometry(id)) return Window{id.trimmed(), *found};
    }
    return std::nullopt;
}

bool VirtualDesktop::canGrab() { return !QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty(); }

QImage VirtualDesktop::grab(const QString& windowId) const {
    // From the root window: what is on the screen there, whoever drew it.
    const std::optional<QRect> area = geometry(windowId);
    if (!area) return {};
    QProcess process;
    process.setProcessEnvironment(environment());
    // Builds import's WxH+X+Y crop spec. For example, a 480x420 window at 800,28 gives
    // "480x420+800+28", and +repage drops that offset from the PNG.
    const QString crop = QStringLiteral("%1x%2+%3+%4").arg(area->width()).arg(area->height()).arg(area->x()).arg(area->y());
    process.start(QStringLiteral("import"), {"-window", "root", "-crop", crop, "+repage", "png:-"});
    // A hung import is killed so the test does not wait on it, and the caller gets a null image.
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
        return {};
    }
    return QImage::fromData(process.readAllStandardOutput(), "PNG");
}

void VirtualDesktop::click(QPoint at) const {
    // Moves the pointer to screen coordinates, then clicks button 1; run waits for xdotool to
    // finish.
    run(QStringLiteral("xdotool"),
        {"mousemove", QString::number(at.x()), QString::number(at.y()), "click", "1"});
}

}  // namespace alignetta::test
