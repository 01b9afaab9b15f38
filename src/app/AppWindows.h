#pragma once

#include <QWidget>

#include <functional>

namespace alignetta {

// The application's two windows. Each hosts one content view filling it and
// reports its closing through `onClose`, which the menu-bar controller uses
// to reset the request flag that opened it. Closing hides a window; the
// detail window is kept and shown again, the calibration window is replaced
// by a new one (with a fresh flow) on the next request.
class AppWindow : public QWidget {
    Q_OBJECT
public:
    AppWindow(QWidget* content, Qt::WindowFlags flags);
    void setOnClose(std::function<void()> onClose) { onClose_ = std::move(onClose); }
    QWidget* content() const { return content_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* content_;
    std::function<void()> onClose_;
};

// The detail window: content and minimum size 760 x 680, resizable.
class DetailWindow : public AppWindow {
    Q_OBJECT
public:
    static constexpr QSize contentSize{760, 680};
    static constexpr QSize minimumContentSize{760, 680};

    explicit DetailWindow(QWidget* content);

    // Sets the minimum size again and grows a smaller window to 760 x 680.
    void enforceMinimumSize();
};

// The calibration window "Calibrate Posture": 480 x 400 at least, growing to
// its content (the capture screen is taller); closable only.
class CalibrationWindow : public AppWindow {
    Q_OBJECT
public:
    static constexpr QSize contentSize{480, 400};
    static constexpr const char* title = "Calibrate Posture";

    explicit CalibrationWindow(QWidget* content);
};

// A plain dark page used until a window's own view is available.
QWidget* makePlaceholderPage(const QString& text);

}  // namespace alignetta
