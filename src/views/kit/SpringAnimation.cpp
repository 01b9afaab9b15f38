/*
 * Evaluates a damped spring's step response in closed form and plays it on a 16 ms precise timer.
 * Each tick maps the response from from_ toward to_ until the settle time has passed, then applies
 * to_ exactly.
 */
#include "views/kit/SpringAnimation.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace alignetta::kit {

double Spring::value(double seconds) const {
    if (seconds <= 0) return 0;
    // omega is the undamped angular frequency 2π/response, with response floored at 1 ms so the
    // division stays finite. Example: a response of 0.3 s gives omega ≈ 20.9 rad/s.
    const double omega = 2 * std::numbers::pi / std::max(response, 1e-3);
    const double zeta = std::max(dampingFraction, 0.0);
    if (zeta >= 1) {
        // Critically (or over-) damped: no overshoot.
        return 1 - std::exp(-omega * seconds) * (1 + omega * seconds);
    }
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double decay = std::exp(-zeta * omega * seconds);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

double Spring::settleDuration() const {
    const double omega = 2 * std::numbers::pi / std::max(response, 1e-3);
    // Damping is clamped to at least 0.05 so the divisor is never zero. With the defaults (0.3,
    // 0.9): ln(1000 × 2.29) / (0.9 × 20.9) ≈ 0.41 s.
    const double zeta = std::clamp(dampingFraction, 0.05, 1.0);
    // The envelope of the motion falls below 0.1 %; the extra factor covers
    // the (1 + ωt) term of the critically damped case.
    return std::log(1000.0 * (zeta >= 1 ? 10 : 1 / std::sqrt(1 - zeta * zeta))) / (zeta * omega);
}

SpringAnimation::SpringAnimation(std::function<void(double)> apply, QObject* parent)
    : QObject(parent), apply_(std::move(apply)) {
    timer_.setInterval(16);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { step(); });
}

void SpringAnimation::animate(double from, double to, Spring spring) {
    spring_ = spring;
    from_ = from;
    to_ = to;
    elapsed_.start();
    timer_.start();
    apply_(from_);
}

void SpringAnimation::stop() { timer_.stop(); }

void SpringAnimation::step() {
    const double seconds = elapsed_.nsecsElapsed() / 1e9;
    if (seconds >= spring_.settleDuration()) {
        timer_.stop();
        apply_(to_);
        return;
    }
    apply_(from_ + (to_ - from_) * spring_.value(seconds));
}

}  // namespace alignetta::kit
