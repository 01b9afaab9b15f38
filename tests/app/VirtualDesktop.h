#pragma once

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace alignetta::test {

// A private X display (Xvfb) with an optional tray host (trayer) for tests
// that start the real application. Everything it starts is stopped when it
// goes away. `available()` is false when the tools are not installed.
class VirtualDesktop {
public:
    static bool available(bool withTray);

    explicit VirtualDesktop(QSize screen = QSize(1280, 800));
    ~VirtualDesktop();

    bool started() const { return !display_.isEmpty(); }
    const QString& display() const { return display_; }

    // Starts trayer at the top right; false when it did not come up.
    bool startTray();
    // Kills the X server (SIGKILL, as in a crash): every client loses its
    // connection at once.
    void killServer();

    // Runs an X tool (xdotool, xwininfo) on the display and returns its output.
    QString run(const QString& program, const QStringList& arguments) const;

    // The mapped top-level windows (and their children) of a size, in screen
    // coordinates, as xwininfo reports them.
    std::vector<QRect> mappedWindows(QSize size) const;
    // The tray host's window, once it is mapped.
    std::optional<QRect> trayGeometry() const;

    void click(QPoint at) const;

    // The first visible window with exactly this title.
    struct Window {
        QString id;
        QRect geometry;  // in screen coordinates
    };
    std::optional<Window> windowNamed(const QString& title) const;
    // A picture of a window as it is on the display (imagemagick's import);
    // null when it could not be taken.
    QImage grab(const QString& windowId) const;
    // Whether grab() can work here.
    static bool canGrab();

    QProcessEnvironment environment() const;

private:
    std::optional<QRect> geometry(const QString& windowId) const;

    QString display_;
    std::unique_ptr<QProcess> server_;
    std::unique_ptr<QProcess> tray_;
};

}  // namespace alignetta::test
