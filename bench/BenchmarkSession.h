#pragma once

// What the session benchmarks share: process CPU time, a stored baseline and
// a system without sleep.
#include "model/CalibrationBaseline.h"
#include "platform/SystemSleepMonitor.h"

#include <QDateTime>
#include <QUuid>

#include <ctime>

namespace alignetta::bench {

// CPU seconds of the whole process, all threads.
inline double processCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

class NoSleep final : public SystemSleepMonitor {
public:
    Publisher<SleepTransition> transitions() const override { return subject; }
    PassthroughSubject<SleepTransition> subject;
};

inline CalibrationBaseline benchmarkBaseline() {
    CalibrationBaseline b;
    b.id = QUuid::createUuid();
    b.createdAt = QDateTime::currentDateTimeUtc();
    b.setupName = QStringLiteral("Default");
    b.earSeparationNormalized = 0.10;
    b.shoulderWidthNormalized = 0.40;
    b.noseToEarRatio = -0.15;
    b.earShoulderYOffsetNormalized = 0.25;
    return b;
}

}  // namespace alignetta::bench
