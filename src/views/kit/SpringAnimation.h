#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>

namespace alignetta::kit {

// A damped spring given as the time of one undamped swing (`response`, in
// seconds) and how strongly it is damped (`dampingFraction`, 1 = critically
// damped). value(t) is how far the spring has moved from its start toward
// its target after t seconds, starting at rest: 0 at t = 0, settling at 1.
struct Spring {
    double response = 0.3;
    double dampingFraction = 0.9;

    double value(double seconds) const;
    // When the spring is within 0.1 % of its target and stays there.
    double settleDuration() const;
};

// Drives a value from where it is to a target along a spring, about 60 times
// a second on the main thread, calling `apply` with each value and finally
// with the exact target. A new animate() starts from the last value applied.
class SpringAnimation final : public QObject {
public:
    explicit SpringAnimation(std::function<void(double)> apply, QObject* parent = nullptr);

    void animate(double from, double to, Spring spring);
    void stop();
    bool isRunning() const { return timer_.isActive(); }

private:
    void step();

    std::function<void(double)> apply_;
    QTimer timer_;
    QElapsedTimer elapsed_;
    Spring spring_;
    double from_ = 0;
    double to_ = 0;
};

}  // namespace alignetta::kit
