#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>

namespace alignetta::kit {

// Repaints a widget at a fixed period while the widget is visible, for views
// whose picture moves with the clock between state changes (progress lines,
// countdowns). The widget works out what to draw from the current time in
// its paint event; the timeline only asks for the paint. Main thread only.
class RepaintTimeline final : public QObject {
public:
    explicit RepaintTimeline(QWidget* target);

    // Changes the period at once; the next repaint is one period from now.
    void setPeriod(std::chrono::milliseconds period);
    std::chrono::milliseconds period() const { return std::chrono::milliseconds(timer_.interval()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> target_;
    QTimer timer_;
};

}  // namespace alignetta::kit
